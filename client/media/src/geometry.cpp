/*
 * Tests segments for contact and computes where lines cross, using integer points and double
 * coefficients. Intersect relies on bounding boxes and the signs of cross products, while
 * LineInterPoint turns each point pair into an equation and solves the two together. The functions
 * keep no state.
 */
#include "media/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace geometry {
namespace {

// 32-bit wrapping arithmetic without signed overflow.
std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t Mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
  constexpr double kLow = -2147483648.0;  // -2^31
  constexpr double kHigh = 2147483648.0;  //  2^31
  // The negated test also catches NaN, which fails both comparisons. The lower bound lies one
  // below -2^31 because -2147483648.5 still truncates to a valid value.
  if (!(value > kLow - 1.0 && value < kHigh)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

double Cross(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t ox, std::int32_t oy) {
  return static_cast<double>(Sub(Mul(Sub(ax, ox), Sub(by, oy)), Mul(Sub(bx, ox), Sub(ay, oy))));
}

LineCoefficients Coefficients(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb) {
  LineCoefficients c;
  c.a = static_cast<double>(Sub(yb, ya));
  std::int32_t s = 1;
  if (c.a < 0.0) {
    s = -1;
    c.a = -c.a;  // negated as a double, so even -2^31 turns positive
  }
  // B and K take the same sign flip as A, so the equation still describes the same line.
  c.b = static_cast<double>(Mul(Sub(xa, xb), s));
  c.k = static_cast<double>(Mul(Sub(Mul(xb, ya), Mul(xa, yb)), s));
  return c;
}

std::optional<Point> SolveLines(const LineCoefficients& l1, const LineCoefficients& l2) {
  double g = l1.a * l2.b - l1.b * l2.a;
  if (std::fabs(g) < 1e-10) return std::nullopt;
  double r = 1.0 / g;
  // Cramer's rule: 4x - 4y = 0 and 4x + 4y - 16 = 0 give g = 32 and the point (64/32, 64/32) = (2,
  // 2).
  return Point{TruncateToInt32((l1.b * l2.k - l1.k * l2.b) * r), TruncateToInt32((l1.k * l2.a - l1.a * l2.k) * r)};
}

bool Intersect(Point p1, Point p2, Point p3, Point p4) {
  // Collinear segments make every cross product zero, so only these box tests separate them when
  // they lie apart.
  if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x)) return false;
  if (std::max(p3.x, p4.x) < std::min(p1.x, p2.x)) return false;
  if (std::max(p1.y, p2.y) < std::min(p3.y, p4.y)) return false;
  if (std::max(p3.y, p4.y) < std::min(p1.y, p2.y)) return false;
  double d1 = Cross(p3.x, p3.y, p2.x, p2.y, p1.x, p1.y);
  double d2 = Cross(p2.x, p2.y, p4.x, p4.y, p1.x, p1.y);
  // The operands are swapped between d1 and d2, so a negative product means p3 and p4 lie on the
  // same side of the first segment.
  if (d1 * d2 < 0.0) return false;
  double d3 = Cross(p1.x, p1.y, p4.x, p4.y, p3.x, p3.y);
  double d4 = Cross(p4.x, p4.y, p2.x, p2.y, p3.x, p3.y);
  if (d3 * d4 < 0.0) return false;
  return true;
}

Point LineInterPoint(Point p1, Point p2, Point p3, Point p4) {
  std::optional<Point> p = SolveLines(Coefficients(p1.x, p1.y, p2.x, p2.y), Coefficients(p3.x, p3.y, p4.x, p4.y));
  return p.value_or(Point{});
}

}  // namespace geometry
