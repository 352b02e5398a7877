// Ready turned and scaled pictures of sprite regions, for drawing many
// small pictures a frame (particles) as plain blends instead of filtering
// every pixel of every one. A turn and a scale are rounded to steps fine
// enough for the region's size (a corner moves by a quarter pixel at most)
// and the picture is made once per step with the engine's own filtering;
// the drawing then puts it at the nearest whole pixel. The copies are kept
// up to a byte budget, least recently used first out; a copy stays alive
// while a queued or remembered drawing holds it.
#pragma once
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace spritekern {

struct PreparedCopy {
  std::vector<std::uint32_t> texels;  // height rows of `stride`, premultiplied
  int width = 0, height = 0;
  int stride = 0;  // width and eight clear pixels, so rows can be blended in whole eights
  int originX = 0, originY = 0;  // where the anchor lies (between pixels: the copy's grid point)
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

  // The copy of `source` turned by about `rotation` and scaled by about
  // `scale`, or null when it cannot be made that way (too large, values out
  // of range): such a picture is to be drawn exactly.
  std::shared_ptr<const PreparedCopy> Get(const PreparedSource& source, float rotation, float scale);

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return map_.size(); }

  // Largest copy made, in pixels.
  static constexpr int kMaxPixels = 160 * 160;

 private:
  struct Key {
    std::int64_t image;
    int x, y, w, h;
    std::uint32_t anchorX, anchorY;  // float bits
    int turn, size;                  // step numbers
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    std::shared_ptr<const PreparedCopy> copy;
    std::list<Key>::iterator age;
  };

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::unordered_map<Key, Entry, KeyHash> map_;
  std::list<Key> ages_;  // most recently used first
  PreparedSource stepsOf_{};  // the source the step counts are for
  int turns_ = 0, sizes_ = 0;
};

}  // namespace spritekern
