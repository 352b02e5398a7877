// Ready turned and scaled pictures of sprite regions, for drawing many
// small pictures a frame (particles) as plain blends instead of filtering
// every pixel of every one. A turn and a scale are rounded to steps fine
// enough for the region's size (a corner moves by a quarter pixel at most)
// and the picture is made once per step with the engine's own filtering;
// the drawing then puts it at the nearest whole pixel.
//
// The copies are kept up to a byte budget: past it, those not used in this
// frame or the last go, least recently used first. Copies used in the last
// two frames stay (frame lists hold their addresses), up to twice the
// budget; past that, no copy is made and the picture is to be drawn exactly.
#pragma once
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace spritekern {

struct PreparedCopy {
  std::vector<std::uint32_t> texels;  // height rows of `stride`, premultiplied
  int width = 0, height = 0;
  int stride = 0;                // width and eight clear pixels, so rows can be blended in whole eights
  int originX = 0, originY = 0;  // where the anchor lies (a grid point of the copy)
};

// What a copy is made from: a texture region and its anchor.
struct PreparedSource {
  const std::uint32_t* texels;  // premultiplied ARGB32
  long stride;
  int textureWidth, textureHeight;
  std::int64_t key;  // names the texture's pixels
  QRect region;
  float anchorX, anchorY;
};

class PreparedSprites {
 public:
  explicit PreparedSprites(std::size_t byteBudget) : budget_(byteBudget) {}

  // A frame begins: copies used from here on, and in the frame before, are kept.
  void NextFrame() { ++frame_; }
  // The copy of `source` turned by about `rotation` and scaled by about
  // `scale` (up to 4), or null when it is not made that way (too large,
  // values out of range, the cache full): such a picture is to be drawn
  // exactly. Valid until the frame after the next NextFrame().
  const PreparedCopy* Get(const PreparedSource& source, float rotation, float scale);

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const;

  // Largest copy made, in pixels; largest scale.
  static constexpr int kMaxPixels = 160 * 160;
  static constexpr int kMaxScale = 4;

 private:
  struct Entry {
    PreparedCopy copy;
    std::uint64_t lastUsed = 0;
  };
  // The copies of one source, by step.
  struct Shape {
    std::int64_t image;
    QRect region;
    float anchorX, anchorY;
    int turns, sizes;  // steps per turn, per unit of scale
    std::unordered_map<std::uint32_t, std::unique_ptr<Entry>> copies;
  };

  Shape* ShapeOf(const PreparedSource& source);
  bool Make(const PreparedSource& source, float angle, float scale, PreparedCopy& copy) const;
  // Drops copies not used in the last two frames until the cache is within `target` bytes.
  void Trim(std::size_t target);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::uint64_t frame_ = 2;
  std::vector<std::unique_ptr<Shape>> shapes_;
  Shape* last_ = nullptr;
};

}  // namespace spritekern
