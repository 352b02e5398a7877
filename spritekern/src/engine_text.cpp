// Texts: fonts by pixel size, kept pictures of texts blended like sprites,
// or QPainter for what is not kept.
#include <algorithm>
#include <cmath>

#include "engine_geometry.h"
#include "engine_impl.h"
#include "qt_text.h"

namespace spritekern {

const QFont& Engine::FontOfSize(int pixelSize) {
  if (pixelSize < 1) pixelSize = 1;
  if (pixelSize > 512) pixelSize = 512;
  auto it = fonts_.find(pixelSize);
  if (it != fonts_.end()) return it->second;
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(pixelSize);
  return fonts_.emplace(pixelSize, font).first->second;
}

void Engine::DrawText(std::u16string_view text, float x, float y, int pixelSize, std::uint32_t argb) {
  if (text.empty() || (argb >> 24) == 0 || !Finite(x, y) || std::abs(x) > 1e7f || std::abs(y) > 1e7f) return;
  pixelSize = std::clamp(pixelSize, 1, 512);
  const QFont& font = FontOfSize(pixelSize);
  if (switches_[ENGINE_SWITCH_BLITTER]) {
    // A kept picture of the text, blended as an unturned sprite.
    if (std::shared_ptr<const TextPicture> picture = texts_.Get(text, font, pixelSize, argb, x, y)) {
      if (picture->image.isNull()) return;  // nothing but spaces
      FrameOp op;
      const int left = int(std::floor(x)) + picture->dx, top = int(std::floor(y)) + picture->dy;
      SpriteDrawing d;
      d.texels = reinterpret_cast<const std::uint32_t*>(picture->image.constBits());
      d.texelStride = long(picture->image.bytesPerLine() / 4);
      d.textureWidth = picture->image.width(), d.textureHeight = picture->image.height();
      d.region = picture->image.rect();
      d.x = float(left), d.y = float(top);
      d.painterSmooth = smoothHint_;
      bool skip = false;
      if (SpriteJob::Make(d, width_, height_, op.job, skip)) {
        if (skip) return;
        op.key.kind = DrawKey::kText;
        op.key.image = std::int64_t(reinterpret_cast<std::uintptr_t>(picture.get()));
        op.key.a = left, op.key.b = top;
        op.key.flags = smoothHint_ ? 2u : 0u;
        op.bounds = op.job.bounds;
        op.picture = std::move(picture);
        Submit(std::move(op));
        return;
      }
    }
  }
  // Drawn by QPainter: the blitter is off, or the text is too large to keep.
  const QString qtext = ToQString(text);
  const QFontMetricsF metrics(font);
  const int padPixels = pixelSize / 2 + 2;  // whole pixels, as the text cache pads
  const double pad = padPixels;
  FrameOp op;
  op.key.kind = DrawKey::kPainterText;
  op.key.argb = argb;
  op.key.x = x, op.key.y = y;
  op.key.a = pixelSize;
  op.text = std::u16string(text);
  op.bounds = OnScreen(QRectF(x - pad, y - pad, metrics.horizontalAdvance(qtext) + 2 * pad, metrics.height() + 2 * pad),
                       width_, height_);
  op.painter = true;
  op.painterHint = smoothHint_;
  const QPointF at(x, y + metrics.ascent());
  op.paint = [&font, qtext, at, argb](QPainter& painter) {
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(argb));
    painter.drawText(at, qtext);
  };
  Submit(std::move(op));
}

int Engine::TextWidth(std::u16string_view text, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 512);
  return texts_.Width(text, FontOfSize(pixelSize), pixelSize);
}

}  // namespace spritekern
