// Plane geometry for scripts (GXGeometry): whether two segments meet and
// where two lines cross. Points are 32-bit integers; the arithmetic wraps
// at 32 bits exactly where the integer formulas overflow.
#pragma once
#include <cstdint>
#include <optional>

namespace geometry {

struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Coefficients of A*x + B*y + K = 0; A is never negative.
struct LineCoefficients {
  double a = 0.0, b = 0.0, k = 0.0;
};

// Cross product of A - O and B - O, formed in wrapping 32-bit arithmetic.
double Cross(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t ox, std::int32_t oy);

LineCoefficients Coefficients(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb);

// The crossing point, truncated towards zero; none for (nearly) parallel lines.
std::optional<Point> SolveLines(const LineCoefficients& first, const LineCoefficients& second);

// The closed segments (p1, p2) and (p3, p4) have a point in common; touching
// ends and collinear overlaps count.
bool Intersect(Point p1, Point p2, Point p3, Point p4);

// Crossing point of the lines through (p1, p2) and (p3, p4); (0, 0) when parallel.
Point LineInterPoint(Point p1, Point p2, Point p3, Point p4);

// A script number as a 32-bit integer, truncated towards zero. Values
// outside the 32-bit range (and NaN) give INT32_MIN, as the x86 conversion
// instruction does.
std::int32_t TruncateToInt32(double value);

}  // namespace geometry
