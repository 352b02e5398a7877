// The key-colour window shape: a dialog takes the outline of its skin.
#pragma once
#include <QImage>
#include <QRegion>
#include <vector>

class QWidget;
class CGXImage;

// The region of every pixel of `surface` that is not the key colour, built
// row by row from runs (each run one rectangle one pixel high).
QRegion RegionOutsideKeyColour(const QImage& surface);

// Composes `pictures` in painting order over the key colour on a surface of
// the window's client size and makes the result's region the window's mask.
// Where the display blends see-through pixels (`seeThrough`; by default asked
// of the running display) the window is also made translucent, so that the
// key-coloured pixels it leaves unpainted show the desktop: a mask alone
// cuts nothing on Wayland. Call it before the window is first shown.
// Returns the region.
QRegion ShapeByKeyColour(QWidget* window, const std::vector<const CGXImage*>& pictures);
QRegion ShapeByKeyColour(QWidget* window, const std::vector<const CGXImage*>& pictures, bool seeThrough);
