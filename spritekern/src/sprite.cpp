/*
 * Draws a texture region through a QPainter and works out the area such a drawing can touch. The
 * constructor fixes the region and the pixel description; Draw then takes the region from the
 * texture or, for a colour other than white, from a tinted copy that Tinted keeps. DrawBounds
 * applies the same move, turn and scale as Draw, so a change to one must be made in the other.
 */
#include "sprite.h"

#include <cmath>

namespace spritekern {

Sprite::Sprite(std::shared_ptr<Texture> texture, float x, float y, float w, float h) : texture_(std::move(texture)) {
  // The region stays empty here, so HasTexture is false and Draw does nothing.
  if (!texture_ || !texture_->Ok()) return;
  const QImage& image = texture_->image;
  // constBits does not detach the shared image, so the address is that of the texture's own
  // pixels, which texture_ keeps alive.
  texels_ = {reinterpret_cast<const std::uint32_t*>(image.constBits()), long(image.bytesPerLine() / 4), image.width(),
             image.height(), image.cacheKey()};
  QRect bounds = image.rect();
  if (w <= 0.0f || h <= 0.0f) {
    region_ = bounds;
    return;
  }
  // The position rounds down and the size to the nearest; x 50 and width 32 on a texture 64 wide
  // leave a width of 14.
  region_ = QRect(int(std::floor(x)), int(std::floor(y)), int(std::lround(w)), int(std::lround(h))) & bounds;
}

std::uint32_t Sprite::GetColor(int) const { return color_; }

void Sprite::SetColor(std::uint32_t argb, int) { color_ = argb; }

void Sprite::SetAnchor(float x, float y) { anchor_ = CGXVector(x, y); }

CGXRect Sprite::Region() const {
  // QRect::right() is left + width - 1, so the edges are computed from the size instead.
  return CGXRect(float(region_.left()), float(region_.top()), float(region_.left() + region_.width()),
                 float(region_.top() + region_.height()));
}

QImage TintImage(const QImage& source, std::uint32_t rgb) {
  QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const std::uint32_t tr = (rgb >> 16) & 0xFF, tg = (rgb >> 8) & 0xFF, tb = rgb & 0xFF;
  for (int row = 0; row < out.height(); ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(row));
    for (int col = 0; col < out.width(); ++col) {
      std::uint32_t p = line[col];
      // Premultiplied channels stay at or below alpha after scaling down.
      std::uint32_t r = ((p >> 16) & 0xFF) * tr / 255, g = ((p >> 8) & 0xFF) * tg / 255, b = (p & 0xFF) * tb / 255;
      line[col] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }
  return out;
}

const QImage* Sprite::Tinted(std::uint32_t rgb) {
  for (auto& entry : tints_) {
    // Unused slots hold colour 0, so without the null test black would match an empty one.
    if (!entry.image.isNull() && entry.rgb == rgb) return &entry.image;
  }
  // Slots are refilled in turn, whatever their last use. A returned pointer holds only until its
  // slot comes round again.
  TintEntry& slot = tints_[nextTint_];
  nextTint_ = (nextTint_ + 1) % kTintSlots;
  slot.rgb = rgb;
  slot.image = TintImage(texture_->image.copy(region_), rgb);
  return &slot.image;
}

QRect Sprite::DrawBounds(float x, float y, float rotation, float hscale, float vscale) const {
  if (vscale == 0.0f) vscale = hscale;
  QTransform t;
  t.translate(x, y);
  if (rotation != 0.0f) t.rotate(qreal(rotation) * 180.0 / M_PI);
  t.scale(hscale, vscale);
  const QRectF area = t.mapRect(QRectF(-anchor_.x, -anchor_.y, region_.width(), region_.height()));
  // Tested before the conversion to integers, which such values could overflow.
  if (!area.isValid() || !std::isfinite(area.left()) || !std::isfinite(area.right()) || !std::isfinite(area.top()) ||
      !std::isfinite(area.bottom()) || std::abs(area.left()) > 1e7 || std::abs(area.right()) > 1e7 ||
      std::abs(area.top()) > 1e7 || std::abs(area.bottom()) > 1e7)
    return QRect(-1000000, -1000000, 2000000, 2000000);  // anywhere
  // Rounds outwards, then leaves two pixels of margin on each side.
  return area.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void Sprite::Draw(QPainter& painter, float x, float y, float rotation, float hscale, float vscale, bool smooth,
                  std::uint32_t argb) {
  if (!HasTexture()) return;
  std::uint32_t alpha = argb >> 24;
  if (alpha == 0) return;
  if (vscale == 0.0f) vscale = hscale;
  if (hscale == 0.0f) return;

  std::uint32_t rgb = argb & 0x00FFFFFF;
  const QImage* image = &texture_->image;
  QRect source = region_;
  if (rgb != 0x00FFFFFF) {
    image = Tinted(rgb);
    // The tinted copy holds just the region, so its source rectangle starts at 0, 0.
    source = image->rect();
  }

  qreal oldOpacity = painter.opacity();
  // Multiplies the opacity already set: 0.5 with alpha 128 gives about 0.25.
  if (alpha != 255) painter.setOpacity(oldOpacity * qreal(alpha) / 255.0);
  QPointF origin(-anchor_.x, -anchor_.y);
  if (rotation == 0.0f && hscale == 1.0f && vscale == 1.0f) {
    painter.drawImage(QPointF(x, y) + origin, *image, source);
  } else {
    QTransform saved = painter.transform();
    // In this order the anchor lands on x, y and the sprite turns and scales around it. The
    // rotation is in radians, while QPainter takes degrees.
    painter.translate(x, y);
    if (rotation != 0.0f) painter.rotate(qreal(rotation) * 180.0 / M_PI);
    painter.scale(hscale, vscale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(origin, *image, source);
    painter.setTransform(saved);
  }
  if (alpha != 255) painter.setOpacity(oldOpacity);
}

}  // namespace spritekern
