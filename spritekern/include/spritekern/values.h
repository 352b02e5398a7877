// Value classes of the engine: colours, 2D vectors and rectangles. Plain
// standard-layout types (no virtual functions) so that callers may keep them
// inside packed description records.
#pragma once
#include <cmath>
#include <cstdint>

// A colour as four floats, 0..1 for a visible colour, in the order red,
// green, blue, alpha. Components may leave 0..1 while a colour is being
// computed; GetHWColor clamps.
struct CGXColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

  CGXColor() = default;
  CGXColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  // From a 32-bit ARGB value (0xAARRGGBB).
  explicit CGXColor(std::uint32_t argb) { SetHWColor(argb); }

  void SetHWColor(std::uint32_t argb) {
    a = float((argb >> 24) & 0xFF) / 255.0f;
    r = float((argb >> 16) & 0xFF) / 255.0f;
    g = float((argb >> 8) & 0xFF) / 255.0f;
    b = float(argb & 0xFF) / 255.0f;
  }
  // Back to 0xAARRGGBB; each component clamped to 0..1 and truncated.
  std::uint32_t GetHWColor() const { return (Byte(a) << 24) | (Byte(r) << 16) | (Byte(g) << 8) | Byte(b); }

  CGXColor operator+(const CGXColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  CGXColor operator-(const CGXColor& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  CGXColor operator*(const CGXColor& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  CGXColor operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  CGXColor& operator+=(const CGXColor& o) {
    r += o.r;
    g += o.g;
    b += o.b;
    a += o.a;
    return *this;
  }
  CGXColor& operator-=(const CGXColor& o) {
    r -= o.r;
    g -= o.g;
    b -= o.b;
    a -= o.a;
    return *this;
  }
  CGXColor& operator*=(float s) {
    r *= s;
    g *= s;
    b *= s;
    a *= s;
    return *this;
  }
  bool operator==(const CGXColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

 private:
  static std::uint32_t Byte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    return std::uint32_t(v * 255.0f);
  }
};
static_assert(sizeof(CGXColor) == 16, "CGXColor is four floats");

// A 2D vector of floats; default-constructed it is (0, 0).
struct CGXVector {
  float x = 0.0f, y = 0.0f;

  CGXVector() = default;
  CGXVector(float vx, float vy) : x(vx), y(vy) {}

  CGXVector operator-() const { return {-x, -y}; }
  CGXVector operator+(const CGXVector& o) const { return {x + o.x, y + o.y}; }
  CGXVector operator-(const CGXVector& o) const { return {x - o.x, y - o.y}; }
  CGXVector operator*(float s) const { return {x * s, y * s}; }
  CGXVector operator/(float s) const { return {x / s, y / s}; }
  CGXVector& operator+=(const CGXVector& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  CGXVector& operator-=(const CGXVector& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  CGXVector& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  bool operator==(const CGXVector& o) const { return x == o.x && y == o.y; }

  float Dot(const CGXVector& o) const { return x * o.x + y * o.y; }
  float Length() const { return std::sqrt(x * x + y * y); }
  // Scales to length 1 in place; the zero vector stays zero.
  CGXVector& Normalize() {
    float len = Length();
    if (len > 0.0f) {
      x /= len;
      y /= len;
    }
    return *this;
  }
  // Direction in radians, atan2(y, x): 0 along +x, pi/2 along +y (down on screen).
  float Angle() const { return std::atan2(y, x); }
  // Angle between this vector and another, 0..pi.
  float Angle(const CGXVector& o) const {
    float la = Length(), lb = o.Length();
    if (la == 0.0f || lb == 0.0f) return 0.0f;
    float c = Dot(o) / (la * lb);
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
  }
  CGXVector& Rotate(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
    return *this;
  }
};
static_assert(sizeof(CGXVector) == 8, "CGXVector is two floats");

// A rectangle by its edges: width = right - left, height = bottom - top.
// A cleared rectangle takes the first point given to Encapsulate.
struct CGXRect {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  bool clean = true;

  CGXRect() = default;
  CGXRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b), clean(false) {}

  void Clear() {
    left = top = right = bottom = 0.0f;
    clean = true;
  }
  void Set(float l, float t, float r, float b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    clean = false;
  }
  void Encapsulate(float x, float y) {
    if (clean) {
      left = right = x;
      top = bottom = y;
      clean = false;
      return;
    }
    if (x < left) left = x;
    if (x > right) right = x;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
  }
  bool TestPoint(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  float GetWidth() const { return right - left; }
  float GetHeight() const { return bottom - top; }
};
