#include <gtest/gtest.h>

#include <climits>

#include "lua_state.h"
#include "media/geometry.h"

namespace {

using geometry::Point;

struct SegmentCase {
  const char* name;
  Point p1, p2, p3, p4;
  bool intersect;
};

TEST(GeometryIntersect, Table) {
  const SegmentCase cases[] = {
      {"crossing diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {20, 0}, true},
      {"collinear apart", {0, 0}, {4, 0}, {5, 0}, {9, 0}, false},
      {"touching end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, true},
      {"parallel apart", {0, 0}, {10, 0}, {0, 5}, {10, 5}, false},
      {"boxes overlap, same side", {0, 0}, {10, 10}, {6, 4}, {10, 0}, false},
      {"T junction", {0, 0}, {10, 0}, {5, -5}, {5, 0}, true},
      {"second segment crosses only the line", {0, 0}, {4, 4}, {10, 0}, {0, 20}, false},
      {"identical", {1, 2}, {3, 4}, {1, 2}, {3, 4}, true},
      {"points equal", {7, 7}, {7, 7}, {7, 7}, {7, 7}, true},
  };
  for (const SegmentCase& c : cases) {
    EXPECT_EQ(geometry::Intersect(c.p1, c.p2, c.p3, c.p4), c.intersect) << c.name;
    // The result does not depend on which segment comes first.
    EXPECT_EQ(geometry::Intersect(c.p3, c.p4, c.p1, c.p2), c.intersect) << c.name << " (swapped)";
  }
}

struct LineCase {
  const char* name;
  Point p1, p2, p3, p4;
  Point expected;
};

TEST(GeometryLineInterPoint, Table) {
  const LineCase cases[] = {
      {"diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}},
      {"parallel", {0, 0}, {10, 0}, {0, 5}, {10, 5}, {0, 0}},
      {"fraction truncated", {0, 0}, {3, 1}, {0, 1}, {3, 0}, {1, 0}},
      {"negative fraction truncated towards zero", {0, 0}, {-3, -1}, {0, -1}, {-3, 0}, {-1, 0}},
      {"horizontal and vertical", {-5, 3}, {5, 3}, {2, -5}, {2, 5}, {2, 3}},
      {"outside the segments", {0, 0}, {1, 1}, {10, 0}, {11, -1}, {5, 5}},
      {"same line", {0, 0}, {2, 2}, {4, 4}, {6, 6}, {0, 0}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(geometry::LineInterPoint(c.p1, c.p2, c.p3, c.p4), c.expected) << c.name;
  }
}

TEST(GeometryCoefficients, SignMakesANonNegative) {
  geometry::LineCoefficients up = geometry::Coefficients(0, 0, 3, 1);
  EXPECT_EQ(up.a, 1.0);
  EXPECT_EQ(up.b, -3.0);
  EXPECT_EQ(up.k, 0.0);
  geometry::LineCoefficients down = geometry::Coefficients(0, 1, 3, 0);
  EXPECT_EQ(down.a, 1.0);
  EXPECT_EQ(down.b, 3.0);
  EXPECT_EQ(down.k, -3.0);
  // -2^31 as a difference: negated as a double, so A still ends positive.
  geometry::LineCoefficients extreme = geometry::Coefficients(0, INT_MAX, 0, -1);
  EXPECT_EQ(extreme.a, 2147483648.0);
  EXPECT_EQ(extreme.b, 0.0);
}

TEST(GeometryWrapAround, CrossWrapsAt32Bits) {
  // (INT_MAX - 0) * (2 - 0) - 0 wraps to -2.
  EXPECT_EQ(geometry::Cross(INT_MAX, 0, 0, 2, 0, 0), -2.0);
  // INT_MIN - 1 wraps to INT_MAX.
  EXPECT_EQ(geometry::Cross(INT_MIN, 0, 0, 1, 1, 0), double(INT_MAX));
  // 65536 * 65536 wraps to 0.
  EXPECT_EQ(geometry::Cross(65536, 0, 0, 65536, 0, 0), 0.0);
}

TEST(GeometryWrapAround, IntersectNearTheLimits) {
  // An X of the largest coordinates: every difference wraps, and the wrapped
  // cross products still give the signs of a crossing.
  Point a{-INT_MAX, -INT_MAX}, b{INT_MAX, INT_MAX}, c{-INT_MAX, INT_MAX}, d{INT_MAX, -INT_MAX};
  // (c - a) wraps to (0, -2), (b - a) to (-2, -2): 0 * -2 - (-2)(-2) = -4.
  EXPECT_EQ(geometry::Cross(c.x, c.y, b.x, b.y, a.x, a.y), -4.0);
  EXPECT_EQ(geometry::Cross(b.x, b.y, d.x, d.y, a.x, a.y), -4.0);
  EXPECT_TRUE(geometry::Intersect(a, b, c, d));
  // These segments cross, but 65536 * 65536 wraps to 0, so the first cross
  // product is 1 instead of 1 - 2^32 and the test says "same side".
  EXPECT_EQ(geometry::Cross(1, 65536, 65536, 1, 0, 0), 1.0);
  EXPECT_FALSE(geometry::Intersect({0, 0}, {65536, 1}, {1, 65536}, {65535, 0}));
  // Short segments far out on the axis: no product overflows.
  EXPECT_TRUE(geometry::Intersect({INT_MAX - 10, 0}, {INT_MAX, 0}, {INT_MAX - 5, -5}, {INT_MAX - 5, 5}));
  EXPECT_FALSE(geometry::Intersect({INT_MIN, 0}, {INT_MIN + 10, 0}, {INT_MIN + 20, -5}, {INT_MIN + 20, 5}));
}

TEST(GeometryWrapAround, LineInterPointNearTheLimits) {
  // Through (INT_MAX, 1) and (1, INT_MAX): K = 1 - INT_MAX * INT_MAX wraps to
  // 0, so the line is taken as x + y = 0 and meets y = 10 at x = -10.
  geometry::LineCoefficients l = geometry::Coefficients(INT_MAX, 1, 1, INT_MAX);
  EXPECT_EQ(l.a, double(INT_MAX - 1));
  EXPECT_EQ(l.b, double(INT_MAX - 1));
  EXPECT_EQ(l.k, 0.0);
  EXPECT_EQ(geometry::LineInterPoint({INT_MAX, 1}, {1, INT_MAX}, {0, 10}, {10, 10}), (Point{-10, 10}));
  // K = -(INT_MAX * 2) wraps to 2: the line through (0, 2) and (INT_MAX, 1)
  // is taken as x + INT_MAX * y + 2 = 0 and meets y = 0 at x = -2.
  EXPECT_EQ(geometry::LineInterPoint({0, 0}, {1, 0}, {0, 2}, {INT_MAX, 1}), (Point{-2, 0}));
  // A = INT_MAX - INT_MIN wraps to -1, so s = -1 and A = 1; 5 * INT_MIN
  // wraps to INT_MIN, which stays INT_MIN when multiplied by -1.
  geometry::LineCoefficients w = geometry::Coefficients(0, INT_MIN, 5, INT_MAX);
  EXPECT_EQ(w.a, 1.0);
  EXPECT_EQ(w.b, 5.0);
  EXPECT_EQ(w.k, -2147483648.0);
}

TEST(GeometryTruncate, TowardsZeroAndOutOfRange) {
  EXPECT_EQ(geometry::TruncateToInt32(2.9), 2);
  EXPECT_EQ(geometry::TruncateToInt32(-2.9), -2);
  EXPECT_EQ(geometry::TruncateToInt32(2147483647.9), INT_MAX);
  EXPECT_EQ(geometry::TruncateToInt32(-2147483648.9), INT_MIN);
  EXPECT_EQ(geometry::TruncateToInt32(2147483648.0), INT_MIN);
  EXPECT_EQ(geometry::TruncateToInt32(-1e300), INT_MIN);
  EXPECT_EQ(geometry::TruncateToInt32(0.0 / 0.0 * 0.0), INT_MIN);
}

TEST(GeometryScript, ReadsTheLastEightArgumentsTruncated) {
  mediatest::LuaState lua;
  ASSERT_EQ(lua.Run(R"(
    hit = GXGeometry.Intersect(0, 0, 10, 10, 0, 10, 10, 0)
    miss = GXGeometry.Intersect(0, 0, 4, 0, 5, 0, 9, 0)
    x, y = GXGeometry.LineInterPoint(0, 0, 10, 10, 0, 10, 10, 0)
    -- extra leading arguments are ignored (a method call passes the table)
    mx, my = GXGeometry:LineInterPoint(0, 0, 3, 1, 0, 1, 3, 0)
    -- 2.9 is used as 2 and -2.9 as -2: lines x = 2 and y = -2
    tx, ty = GXGeometry.LineInterPoint(2.9, 0, 2.9, 10, 0, -2.9, 10, -2.9)
    px, py = GXGeometry.LineInterPoint(0, 0, 10, 0, 0, 5, 10, 5)
    n = select('#', GXGeometry.LineInterPoint(0, 0, 10, 0, 0, 5, 10, 5))
    -- non-numbers read as 0
    junk = GXGeometry.Intersect("a", {}, nil, true, 0, 0, 0, 0)
  )"),
            "");
  lua_State* L = lua.get();
  lua_getglobal(L, "hit");
  EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1));
  lua_getglobal(L, "miss");
  EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
  lua_getglobal(L, "junk");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 3);
  EXPECT_EQ(lua.Number("x"), 5);
  EXPECT_EQ(lua.Number("y"), 5);
  EXPECT_EQ(lua.Number("mx"), 1);
  EXPECT_EQ(lua.Number("my"), 0);
  EXPECT_EQ(lua.Number("tx"), 2);
  EXPECT_EQ(lua.Number("ty"), -2);
  EXPECT_EQ(lua.Number("px"), 0);
  EXPECT_EQ(lua.Number("py"), 0);
  EXPECT_EQ(lua.Number("n"), 2);
}

}  // namespace
