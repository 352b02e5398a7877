// Skin pictures: a bitmap held in a memory surface and drawn stretched, with
// the key colour left transparent.
#pragma once
#include <QImage>
#include <QRgb>

class QPaintDevice;
class QPainter;

// The key colour RGB(255, 0, 255): transparent in every skin bitmap.
inline constexpr QRgb kKeyColour = 0xFFFF00FF;
inline bool IsKeyColour(QRgb pixel) { return (pixel & 0x00FFFFFF) == 0x00FF00FF; }

// A memory surface (the Qt stand-in for a memory device context with its
// own bitmap). Its pixel format follows the device it is made compatible with.
class CMemDC {
 public:
  CMemDC() = default;
  virtual ~CMemDC() = default;

  bool Create(const QPaintDevice* compatible, int width, int height);
  bool IsValid() const { return !surface_.isNull(); }
  QSize GetSize() const { return {width_, height_}; }
  QImage& Surface() { return surface_; }
  const QImage& Surface() const { return surface_; }

 private:
  QImage surface_;
  int width_ = 0;
  int height_ = 0;
};

// Left, top, right, bottom in pixels; right and bottom are exclusive edges.
struct EdgeRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const EdgeRect&) const = default;
};

class CGXImage {
 public:
  CGXImage() = default;
  virtual ~CGXImage() = default;

  // Makes the surface from `bitmap` (null: the image stays empty) and keeps
  // the destination rectangle; true when a surface was made.
  bool Create(const QPaintDevice* compatible, const QImage& bitmap, const EdgeRect& destination);
  const EdgeRect& GetRect() const { return rect_; }
  bool IsEmpty() const { return !memDC_.IsValid(); }
  // Copies the whole bitmap into the rectangle, stretched, leaving the target
  // unchanged where the bitmap has `transparent` (nearest pixel, as a
  // transparent blit does). An empty image draws nothing.
  void Draw(QPainter& target, QRgb transparent = kKeyColour) const;
  void Draw(QImage& target, QRgb transparent = kKeyColour) const;

 private:
  CMemDC memDC_;
  QImage masked_;  // the bitmap with key-coloured pixels made transparent
  EdgeRect rect_;  // destination; all zero until created
};
