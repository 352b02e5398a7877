// The program's bitmaps, drawn here instead of being shipped as files.
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "update/bitmap_button.h"

namespace update {
namespace {

enum class Glyph { Close, Minimize };

// The look's position in kLooks is its meaning: DrawSet passes row i to the drawing and tests i
// against 1, 2 and 3. Reordering the rows would pair the red faces with the wrong looks.
struct Look {
  QColor face, edge, glyph;
  int shift;  // the pressed look moves the glyph down and right
};

const Look kLooks[4] = {
    {QColor(64, 112, 168), QColor(38, 72, 112), QColor(255, 255, 255), 0},     // normal
    {QColor(36, 70, 112), QColor(20, 44, 76), QColor(230, 236, 245), 1},       // pressed
    {QColor(92, 146, 206), QColor(48, 92, 140), QColor(255, 255, 255), 0},     // focused
    {QColor(168, 172, 178), QColor(128, 132, 138), QColor(220, 222, 225), 0},  // disabled
};

QPixmap DrawBitmap(QSize size, Glyph glyph, const Look& look, const QColor& closeFace) {
  QPixmap pixmap(size);
  // The whole pixmap takes the edge colour first; the face, inset by one pixel on each side, then
  // leaves a one-pixel border.
  pixmap.fill(look.edge);
  QPainter p(&pixmap);
  p.fillRect(QRect(1, 1, size.width() - 2, size.height() - 2), closeFace.isValid() ? closeFace : look.face);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(look.glyph, 2, Qt::SolidLine, Qt::RoundCap));
  // Dividing by 2.0 keeps the half pixel of an odd size. For 46 by 20 the centre is (23, 10), and
  // (24, 11) when pressed.
  const QPointF centre(size.width() / 2.0 + look.shift, size.height() / 2.0 + look.shift);
  if (glyph == Glyph::Close) {
    p.drawLine(centre + QPointF(-4, -4), centre + QPointF(4, 4));
    p.drawLine(centre + QPointF(-4, 4), centre + QPointF(4, -4));
  } else {
    // The bar sits below the middle: at 38 by 20 it runs from (14, 14) to (24, 14).
    p.drawLine(centre + QPointF(-5, 4), centre + QPointF(5, 4));
  }
  return pixmap;
}

std::array<QPixmap, 4> DrawSet(QSize size, Glyph glyph) {
  std::array<QPixmap, 4> set;
  for (int i = 0; i < 4; ++i) {
    // The close button is red except when disabled.
    QColor face;
    // For the minimize button and the disabled look, face stays a default QColor, which is
    // invalid, so DrawBitmap falls back to the face in kLooks.
    if (glyph == Glyph::Close && i != 3)
      face = i == 1 ? QColor(150, 36, 30) : i == 2 ? QColor(226, 82, 70) : QColor(196, 58, 48);
    set[i] = DrawBitmap(size, glyph, kLooks[i], face);
  }
  return set;
}

}  // namespace

std::array<QPixmap, 4> CloseButtonBitmaps() { return DrawSet(QSize(46, 20), Glyph::Close); }

std::array<QPixmap, 4> MinimizeButtonBitmaps() { return DrawSet(QSize(38, 20), Glyph::Minimize); }

QIcon UpdateIcon() {
  // The program's icon of the installation (platform::UseProgramIcon), else a drawn one.
  QIcon icon = QGuiApplication::windowIcon();
  if (!icon.isNull()) return icon;
  // Each size is drawn afresh on a 16-unit grid instead of being scaled. At side 32 a unit is 2
  // pixels, so the arrow's tip is at (16, 23) and the bar starts at y = 25.
  for (int side : {16, 32, 48}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 112, 168));
    p.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
    // A white arrow pointing down onto a bar: "fetch".
    const double u = side / 16.0;
    QPainterPath arrow;
    arrow.moveTo(6 * u, 2.5 * u);
    arrow.lineTo(10 * u, 2.5 * u);
    arrow.lineTo(10 * u, 7 * u);
    arrow.lineTo(13 * u, 7 * u);
    arrow.lineTo(8 * u, 11.5 * u);
    arrow.lineTo(3 * u, 7 * u);
    arrow.lineTo(6 * u, 7 * u);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.drawRect(QRectF(3 * u, 12.5 * u, 10 * u, 1.5 * u));
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace update
