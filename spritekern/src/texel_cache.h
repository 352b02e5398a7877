// Ready-made texels for turned and scaled sprites: a texture region,
// multiplied by a tint, with its edge texels repeated one texel around it
// (sprite_pixels.h, TexelWindow). Particles draw one region in one colour
// hundreds of times a frame; without the copy each drawing would tint the
// region again. A region is kept once it has been asked for twice, so
// colours seen once (a particle fading through its own colours) cost no
// copy; the least recently used copies go when the cache passes its size.
#pragma once
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace spritekern {

class TexelCache {
 public:
  using Texels = std::vector<std::uint32_t>;  // (width + 2) x (height + 2), row by row

  explicit TexelCache(std::size_t byteBudget) : budget_(byteBudget) {}

  // The padded, tinted copy of `region` of a texture (premultiplied
  // ARGB32, `stride` pixels a row; `image` names its pixels), or null when
  // it is not kept (first sight, or too large to keep). Valid until the
  // next call; copy it to keep it.
  const std::shared_ptr<const Texels>& Find(std::int64_t image, const std::uint32_t* texels, long stride,
                                            const QRect& region, std::uint32_t rgb);

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return map_.size(); }
  void Clear();

 private:
  struct Key {
    std::int64_t image;
    int x, y, w, h;
    std::uint32_t rgb;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    std::shared_ptr<const Texels> texels;
    std::list<Key>::iterator age;
  };
  static constexpr std::size_t kSeenSlots = 1024;

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::unordered_map<Key, Entry, KeyHash> map_;
  std::list<Key> ages_;                // most recently used first
  std::size_t seen_[kSeenSlots] = {};  // hashes of regions asked for once
  Key lastKey_{};
  std::shared_ptr<const Texels> last_;  // the entry found last, while it is kept
  const std::shared_ptr<const Texels> none_;
};

// The padded copy itself: texels of `region` times `rgb`, edges repeated.
void PadTexels(const std::uint32_t* texels, long stride, const QRect& region, std::uint32_t rgb,
               std::vector<std::uint32_t>& out);

}  // namespace spritekern
