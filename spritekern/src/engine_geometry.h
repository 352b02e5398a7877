// Where the engine's drawings land on its screen.
#pragma once
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cmath>

#include "spritekern/values.h"

namespace spritekern {

inline QRectF ToQRect(const CGXRect& r) { return QRectF(r.left, r.top, r.GetWidth(), r.GetHeight()); }

// The whole pixels of `area` inside a width x height screen (none for values out of range).
inline QRect OnScreen(const QRectF& area, int width, int height) {
  const double l = std::max(area.left(), 0.0), t = std::max(area.top(), 0.0);
  const double r = std::min(area.right(), double(width)), b = std::min(area.bottom(), double(height));
  if (!(l < r && t < b)) return QRect();
  return QRectF(QPointF(l, t), QPointF(r, b)).toAlignedRect();
}

inline bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// Halves away from zero on both signs, as the drawing code expects.
inline int RoundHalfAway(double v) {
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): each sign is rounded on its own side
  return v >= 0.0 ? int(v + 0.5) : int(v - 0.5);
}

}  // namespace spritekern
