// The program's icon: one drawing, written as SVG for the desktop's icon
// theme and painted into PNG files of every size the windows and the theme
// use, so that both forms show the same picture.
#include "program_icon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>

namespace {

// The drawing on a 256 x 256 canvas.
constexpr double kCanvas = 256;
// The tile spans 16 to 240 on both axes, leaving a clear margin of 16 units on each side of the
// canvas.
constexpr double kTileX = 16, kTileY = 16, kTileSize = 224, kTileRadius = 48;
const char* const kTileTop = "#2b7de9";
const char* const kTileBottom = "#0d3b8c";
// The stroke is centred on the radius, so the ring covers 64 to 80 units from the centre; the
// diamond reaches at most 52 from it and stays clear of the ring.
constexpr double kRingX = 128, kRingY = 128, kRingRadius = 72, kRingWidth = 16;
const char* const kRingColour = "#ffc83d";
const QPolygonF kDiamond({{128, 76}, {172, 128}, {128, 180}, {84, 128}});
const char* const kDiamondColour = "#ffffff";

// Each arg call fills the lowest-numbered marker left, at every place it occurs, so the calls must
// follow the marker numbers: the canvas size fills all the %1 marks, then the two colours fill %2
// and %3. The gradient runs 0 to 1 over the tile's own box, which matches the absolute 16 to 240
// used in Paint.
QString Svg() {
  QString points;
  for (const QPointF& p : kDiamond) points += QString(points.isEmpty() ? "M%1 %2" : " L%1 %2").arg(p.x()).arg(p.y());
  return QString(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
             "  <defs>\n"
             "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
             "      <stop offset=\"0\" stop-color=\"%2\"/>\n"
             "      <stop offset=\"1\" stop-color=\"%3\"/>\n"
             "    </linearGradient>\n"
             "  </defs>\n"
             "  <rect x=\"%4\" y=\"%5\" width=\"%6\" height=\"%6\" rx=\"%7\" fill=\"url(#tile)\"/>\n"
             "  <circle cx=\"%8\" cy=\"%9\" r=\"%10\" fill=\"none\" stroke=\"%11\" stroke-width=\"%12\"/>\n"
             "  <path d=\"%13 Z\" fill=\"%14\"/>\n"
             "</svg>\n")
      .arg(kCanvas)
      .arg(kTileTop, kTileBottom)
      .arg(kTileX)
      .arg(kTileY)
      .arg(kTileSize)
      .arg(kTileRadius)
      .arg(kRingX)
      .arg(kRingY)
      .arg(kRingRadius)
      .arg(kRingColour)
      .arg(kRingWidth)
      .arg(points, kDiamondColour);
}

QImage Paint(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so the margin around the tile would hold garbage without
  // this.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on drawing uses canvas units. At size 16 the factor is 0.0625, so the 16-unit ring
  // stroke comes out one pixel wide.
  p.scale(size / kCanvas, size / kCanvas);
  QLinearGradient tile(0, kTileY, 0, kTileY + kTileSize);
  tile.setColorAt(0, QColor(kTileTop));
  tile.setColorAt(1, QColor(kTileBottom));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(kTileX, kTileY, kTileSize, kTileSize), kTileRadius, kTileRadius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(kRingColour), kRingWidth));
  p.drawEllipse(QPointF(kRingX, kRingY), kRingRadius, kRingRadius);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(kDiamondColour));
  p.drawPolygon(kDiamond);
  p.end();
  return image;
}

}  // namespace

// Stops at the first failure with a message on stderr; files written before it stay on disk.
bool WriteProgramIcon(const QString& folder, const QString& name) {
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "contentgen: cannot create %s\n", qPrintable(folder));
    return false;
  }
  QFile svg(folder + "/" + name + ".svg");
  // QFile buffers its writes, so the flush is what brings out an error such as a full disk while
  // it can still be reported.
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(Svg().toUtf8()) < 0 || !svg.flush()) {
    std::fprintf(stderr, "contentgen: cannot write %s\n", qPrintable(svg.fileName()));
    return false;
  }
  for (int size : kProgramIconSizes) {
    const QString path = QString("%1/%2-%3.png").arg(folder, name).arg(size);
    if (!Paint(size).save(path, "PNG")) {
      std::fprintf(stderr, "contentgen: cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  return true;
}
