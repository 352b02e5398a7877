/*
 * Keeps padded, tinted copies of texture regions within a byte budget. A request is answered from
 * the entry found last, then from the map; a miss gets its copy from PadTexels only if its hash is
 * already in the table of seen requests. The map and the age list describe the same entries, each
 * entry holding its own place in the list, so the two must change together.
 */
#include "texel_cache.h"

#include <cstring>

#include "sprite_pixels.h"

namespace spritekern {

std::size_t TexelCache::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = std::uint64_t(k.image) * 0x9E3779B97F4A7C15ull;
  for (std::uint64_t v :
       {std::uint64_t(k.x), std::uint64_t(k.y), std::uint64_t(k.w), std::uint64_t(k.h), std::uint64_t(k.rgb)}) {
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return std::size_t(h);
}

const std::shared_ptr<const TexelCache::Texels>& TexelCache::Find(std::int64_t image, const std::uint32_t* texels,
                                                                  long stride, const QRect& region, std::uint32_t rgb) {
  const Key key{image, region.x(), region.y(), region.width(), region.height(), rgb & 0x00FFFFFFu};
  // A particle system asks for one region in one colour many times in a row.
  if (last_ && key == lastKey_) return last_;
  auto it = map_.find(key);
  if (it != map_.end()) {
    // Splicing moves the list node without copying it, so the stored `age` iterator stays valid.
    ages_.splice(ages_.begin(), ages_, it->second.age);
    lastKey_ = key;
    last_ = it->second.texels;
    return last_;
  }
  const std::size_t bytes = std::size_t(region.width() + 2) * std::size_t(region.height() + 2) * sizeof(std::uint32_t);
  if (bytes > budget_ / 4) return none_;
  // Kept at the second request: a colour seen once is not worth a copy.
  const std::size_t hash = KeyHash()(key) | 1;
  // The hash is odd, so it never equals an empty slot, which holds 0. Another region landing in
  // the same slot overwrites it, and the first one then counts as unseen again.
  std::size_t& seen = seen_[hash % kSeenSlots];
  if (seen != hash) {
    seen = hash;
    return none_;
  }
  auto copy = std::make_shared<Texels>();
  PadTexels(texels, stride, region, rgb, *copy);
  // `last_` shares ownership; released here, it cannot keep alive a copy that the loop below
  // evicts.
  last_.reset();
  while (bytes_ + bytes > budget_ && !ages_.empty()) {
    auto last = map_.find(ages_.back());
    bytes_ -= last->second.texels->size() * sizeof(std::uint32_t);
    map_.erase(last);
    ages_.pop_back();
  }
  ages_.push_front(key);
  map_.emplace(key, Entry{copy, ages_.begin()});
  bytes_ += bytes;
  lastKey_ = key;
  last_ = std::move(copy);
  return last_;
}

void TexelCache::Clear() {
  last_.reset();
  map_.clear();
  ages_.clear();
  bytes_ = 0;
  std::memset(seen_, 0, sizeof seen_);
}

void PadTexels(const std::uint32_t* texels, long stride, const QRect& region, std::uint32_t rgb,
               std::vector<std::uint32_t>& out) {
  const int w = region.width(), h = region.height(), pw = w + 2;
  out.resize(std::size_t(pw) * std::size_t(h + 2));
  const bool tinted = (rgb & 0x00FFFFFFu) != 0x00FFFFFFu;
  // A 3 x 2 region fills a 5 x 4 buffer: its first row goes to row 1, columns 1 to 3, and columns
  // 0 and 4 repeat the neighbours.
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* from = texels + long(region.y() + row) * stride + region.x();
    std::uint32_t* to = out.data() + std::size_t(row + 1) * std::size_t(pw);
    if (tinted) {
      pixels::TintTexels(from, to + 1, w, rgb);
    } else {
      std::memcpy(to + 1, from, std::size_t(w) * sizeof(std::uint32_t));
    }
    to[0] = to[1];
    to[pw - 1] = to[w];
  }
  // Runs after the side columns are set, so copying whole rows fills the corners too.
  std::memcpy(out.data(), out.data() + pw, std::size_t(pw) * sizeof(std::uint32_t));
  std::memcpy(out.data() + std::size_t(h + 1) * std::size_t(pw), out.data() + std::size_t(h) * std::size_t(pw),
              std::size_t(pw) * sizeof(std::uint32_t));
}

}  // namespace spritekern
