// Filled and outlined rectangles, and overlays that a caller paints with
// QPainter inside an area.
#include "engine_geometry.h"
#include "engine_impl.h"

namespace spritekern {

// The callback is stored in the op, so whatever it captures must live as long as the op can still
// be painted. Two functions can't be compared, so `content` stands in the key for what the
// callback draws: the same area and number as in the last frame count as the same picture, and a
// changed picture needs a new number.
void Engine::DrawOverlay(const CGXRect& area, std::uint64_t content, std::function<void(QPainter&)> draw) {
  if (!draw) return;
  const QRectF rect = ToQRect(area);
  FrameOp op;
  op.key.kind = DrawKey::kCustom;
  op.key.image = std::int64_t(content);
  op.key.x = area.left, op.key.y = area.top, op.key.w = area.right, op.key.h = area.bottom;
  op.bounds = OnScreen(rect, width_, height_);
  op.painter = true;
  op.painterHint = smoothHint_;
  op.paint = [rect, draw = std::move(draw)](QPainter& painter) {
    painter.save();
    // Narrowing an existing clip keeps the painting inside it; replacing it would let the callback
    // paint over pixels that were excluded.
    painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    draw(painter);
    painter.restore();
  };
  Submit(std::move(op));
}

void Engine::SubmitRect(const CGXRect& rect, std::uint32_t argb, bool outline) {
  if ((argb >> 24) == 0) return;  // fully transparent: nothing to draw
  const QRectF area = ToQRect(rect);
  FrameOp op;
  op.key.kind = outline ? DrawKey::kOutline : DrawKey::kFill;
  op.key.argb = argb;
  op.key.x = rect.left, op.key.y = rect.top, op.key.w = rect.right, op.key.h = rect.bottom;
  op.bounds = OnScreen(area, width_, height_).adjusted(-1, -1, 1, 1);
  op.painter = true;
  op.painterHint = smoothHint_;
  op.paint = [area, colour = QColor::fromRgba(argb), outline](QPainter& painter) {
    if (!outline) return painter.fillRect(area, colour);
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen paints one column and one row beyond the rectangle's size, so a width of 10
    // from x = 0 is drawn as 9 to cover columns 0 to 9.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
  };
  Submit(std::move(op));
}

void Engine::FillRect(const CGXRect& rect, std::uint32_t argb) { SubmitRect(rect, argb, false); }

void Engine::DrawRect(const CGXRect& rect, std::uint32_t argb) { SubmitRect(rect, argb, true); }

}  // namespace spritekern
