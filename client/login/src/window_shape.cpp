#include "login/window_shape.h"

#include <QWidget>
#include "login/gx_image.h"
#include "platform/see_through_windows.h"

QRegion RegionOutsideKeyColour(const QImage& surface) {
  // Skin pixels are opaque, so a premultiplied surface reads as a plain one.
  QImage img = surface.format() == QImage::Format_RGB32 || surface.format() == QImage::Format_ARGB32 ||
                       surface.format() == QImage::Format_ARGB32_Premultiplied
                   ? surface
                   : surface.convertToFormat(QImage::Format_RGB32);
  const int w = img.width();
  const int h = img.height();
  // Runs are collected row by row in y-x order, the region's own banded
  // layout; a row whose runs equal the band above it makes that band taller,
  // so the region comes out in its canonical form in one step.
  std::vector<QRect> rects;
  std::vector<std::pair<int, int>> band, row;  // [start, end) runs
  std::size_t bandFirst = 0;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    row.clear();
    int x = 0;
    while (x < w) {
      while (x < w && IsKeyColour(line[x])) ++x;
      if (x >= w) break;
      int s = x;
      while (x < w && !IsKeyColour(line[x])) ++x;
      row.emplace_back(s, x);
    }
    if (!row.empty() && row == band && rects.size() > bandFirst && rects.back().bottom() == y - 1) {
      for (std::size_t i = bandFirst; i < rects.size(); ++i) rects[i].setBottom(y);
      continue;
    }
    band = row;
    bandFirst = rects.size();
    for (auto [s, e] : row) rects.emplace_back(s, y, e - s, 1);
  }
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
  return region;
}

QRegion ShapeByKeyColour(QWidget* window, const std::vector<const CGXImage*>& pictures) {
  return ShapeByKeyColour(window, pictures, platform::BlendsSeeThroughPixels(platform::CurrentDisplayFacts()));
}

QRegion ShapeByKeyColour(QWidget* window, const std::vector<const CGXImage*>& pictures, bool seeThrough) {
  if (!window) return {};
  // The cleared pixels themselves cut the outline where the display blends
  // them; the mask stays as the window's input shape (and is all of its
  // shape elsewhere), so a click on a cut-out corner reaches what lies below.
  window->setAttribute(Qt::WA_TranslucentBackground, seeThrough);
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
