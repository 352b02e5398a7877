#include "login/window_shape.h"

#include <QWidget>
#include "login/gx_image.h"

QRegion RegionOutsideKeyColour(const QImage& surface) {
  QImage img = surface.format() == QImage::Format_RGB32 || surface.format() == QImage::Format_ARGB32
                   ? surface
                   : surface.convertToFormat(QImage::Format_RGB32);
  const int w = img.width();
  const int h = img.height();
  // Rows are collected as one-pixel bands in y-x order, the region's own
  // banded layout, so the region is built in one step at the end.
  std::vector<QRect> runs;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < w) {
      while (x < w && IsKeyColour(row[x])) ++x;
      if (x >= w) break;
      int s = x;
      while (x < w && !IsKeyColour(row[x])) ++x;
      runs.emplace_back(s, y, x - s, 1);
    }
  }
  QRegion region;
  if (!runs.empty()) region.setRects(runs.data(), int(runs.size()));
  return region;
}

QRegion ShapeByKeyColour(QWidget* window, const std::vector<const CGXImage*>& pictures) {
  if (!window) return {};
  CMemDC surface;
  QRegion region;
  if (surface.Create(window, window->width(), window->height())) {
    surface.Surface().fill(QColor::fromRgb(kKeyColour));
    for (const CGXImage* picture : pictures)
      if (picture) picture->Draw(surface.Surface(), kKeyColour);
    region = RegionOutsideKeyColour(surface.Surface());
  }
  // A window region without pixels hides the window; Qt reads an empty mask
  // as "no mask", so such a window gets a mask that lies outside it.
  window->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
  return region;
}
