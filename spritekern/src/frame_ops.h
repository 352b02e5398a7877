// A frame as the list of drawings it is made of, so that the next frame
// can be compared with it: where the two lists agree, the picture of the
// last frame still holds and nothing needs drawing or showing again.
//
// Each drawing keeps what it was asked for (its key, compared between
// frames) and what drawing it again takes: a blitter job or a QPainter
// call, and the pixels it may touch.
#pragma once
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prepared_sprites.h"
#include "sprite_raster.h"
#include "text_cache.h"

namespace spritekern {

// Everything that decides what a drawing puts on the screen, compared as a whole.
struct DrawKey {
  enum Kind : std::uint32_t {
    kClear,
    kSprite,
    kPainterSprite,
    kText,
    kPainterText,
    kFill,
    kOutline,
    kButton,
    kBatch,
    kCustom
  };
  Kind kind = kClear;
  std::uint32_t argb = 0;
  std::int64_t image = 0;                   // the texture's pixels, the text picture, the caller's content number
  std::int32_t a = 0, b = 0, c = 0, d = 0;  // a region, a whole-pixel position, a state
  float x = 0, y = 0, rotation = 0, hscale = 0, vscale = 0, anchorX = 0, anchorY = 0, w = 0, h = 0;
  std::uint32_t flags = 0;  // smoothing, QPainter's smooth hint, enabled
  bool operator==(const DrawKey&) const = default;
};

struct FrameOp {
  DrawKey key;
  std::u16string text;       // texts drawn by QPainter, button captions
  QRect bounds;              // the target pixels it may touch, inside the target
  bool painter = false;      // drawn by `paint` (else by `job`)
  bool painterHint = false;  // QPainter's smooth-pixmap hint for `paint`
  std::function<void(QPainter&)> paint;
  SpriteJob job{};
  // Kept texels the job reads when tinted, turned or scaled (looked up when drawn).
  bool wantsTexels = false;
  std::int64_t texelKey = 0;
  const std::uint32_t* texels = nullptr;
  long texelStride = 0;
  QRect region;
  std::vector<BatchItem> items;                // a batch's pictures (prepared copies, kept for two frames)
  std::shared_ptr<const TextPicture> picture;  // keeps a kept text alive

  // Bytes the drawing holds beyond itself (the frame's list is bounded by them).
  std::size_t HeldBytes() const;
  bool operator==(const FrameOp& other) const {
    return key == other.key && bounds == other.bounds && text == other.text && items == other.items;
  }
};

// Damaged pixels in bands of rows, each band one span of columns: cheap to
// add to, bounded however many drawings changed.
class Damage {
 public:
  static constexpr int kBandRows = 16;

  Damage(int width, int height);
  void Add(const QRect& rect);
  void AddAll() { Add(QRect(0, 0, width_, height_)); }
  bool Empty() const { return area_ == 0; }
  long long Area() const { return area_; }
  // The damaged rectangles, neighbouring bands with the same span joined.
  std::vector<QRect> Rects() const;

 private:
  int width_, height_;
  std::vector<int> left_, right_;  // per band; left > right: none
  long long area_ = 0;
};

// Adds what differs between two frames' lists: the drawings that are not
// the same in both (past the common start and end, pair by pair when as
// many are left on each side, else all of them), their old and new pixels.
void AddDifferences(const std::vector<FrameOp>& before, const std::vector<FrameOp>& after, Damage& damage);

}  // namespace spritekern
