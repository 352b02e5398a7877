#include "prepared_sprites.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sprite_raster.h"

namespace spritekern {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The largest distance from the anchor to a corner of the region, in texels.
double Reach(const PreparedSource& s) {
  double reach = 1.0;
  for (int corner = 0; corner < 4; ++corner) {
    const double cx = ((corner & 1) ? s.region.width() : 0) - double(s.anchorX);
    const double cy = ((corner & 2) ? s.region.height() : 0) - double(s.anchorY);
    reach = std::max(reach, std::hypot(cx, cy));
  }
  return reach;
}

}  // namespace

std::size_t PreparedSprites::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = std::uint64_t(k.image) * 0x9E3779B97F4A7C15ull;
  for (std::uint64_t v : {std::uint64_t(k.x), std::uint64_t(k.y), std::uint64_t(k.w), std::uint64_t(k.h),
                          std::uint64_t(k.anchorX), std::uint64_t(k.anchorY), std::uint64_t(std::uint32_t(k.turn)),
                          std::uint64_t(std::uint32_t(k.size))}) {
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return std::size_t(h);
}

std::shared_ptr<const PreparedCopy> PreparedSprites::Get(const PreparedSource& source, float rotation, float scale) {
  if (!std::isfinite(rotation) || !std::isfinite(scale) || !std::isfinite(source.anchorX) ||
      !std::isfinite(source.anchorY) || source.region.isEmpty())
    return nullptr;
  // Steps at which a corner moves by half a pixel; rounding to the nearest
  // step moves it by a quarter at most.
  // Many pictures of one source come one after the other.
  if (!(source.key == stepsOf_.key && source.region == stepsOf_.region && source.anchorX == stepsOf_.anchorX &&
        source.anchorY == stepsOf_.anchorY)) {
    const double reach = Reach(source);
    stepsOf_ = source;
    turns_ = reach > 4096.0 ? 0 : std::clamp(int(std::ceil(kTwoPi * reach / 0.5 / 4.0)) * 4, 16, 8192);
    sizes_ = std::max(2, int(std::ceil(2.0 * reach)));  // steps per unit of scale
  }
  const int turns = turns_, sizes = sizes_;
  if (turns == 0) return nullptr;
  double turnsOf = std::fmod(double(rotation) / kTwoPi, 1.0);
  if (turnsOf < 0) turnsOf += 1.0;
  const int turn = int(std::lround(turnsOf * turns)) % turns;
  const double sizeSteps = double(scale) * sizes;
  if (std::abs(sizeSteps) > 1e6) return nullptr;
  const int size = int(std::lround(sizeSteps));
  if (size == 0) return nullptr;

  const Key key{source.key,
                source.region.x(),
                source.region.y(),
                source.region.width(),
                source.region.height(),
                std::bit_cast<std::uint32_t>(source.anchorX),
                std::bit_cast<std::uint32_t>(source.anchorY),
                turn,
                size};
  auto it = map_.find(key);
  if (it != map_.end()) {
    ages_.splice(ages_.begin(), ages_, it->second.age);
    return it->second.copy;
  }

  const float angle = turn == 0 ? 0.0f : float(kTwoPi * turn / turns);
  const float scaled = float(size) / float(sizes);
  // The turned and scaled corners around the anchor give the copy's size.
  const double c = std::cos(double(angle)) * scaled, s = std::sin(double(angle)) * scaled;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const double lx = ((corner & 1) ? source.region.width() : 0) - double(source.anchorX);
    const double ly = ((corner & 2) ? source.region.height() : 0) - double(source.anchorY);
    const double sx = lx * c - ly * s, sy = lx * s + ly * c;
    minX = std::min(minX, sx), maxX = std::max(maxX, sx);
    minY = std::min(minY, sy), maxY = std::max(maxY, sy);
  }
  auto copy = std::make_shared<PreparedCopy>();
  copy->originX = -int(std::floor(minX)) + 1;
  copy->originY = -int(std::floor(minY)) + 1;
  copy->width = copy->originX + int(std::ceil(maxX)) + 2;
  copy->height = copy->originY + int(std::ceil(maxY)) + 2;
  if (long(copy->width) * copy->height > kMaxPixels) return nullptr;
  copy->stride = copy->width + 8;
  copy->texels.assign(std::size_t(copy->stride) * std::size_t(copy->height), 0u);

  SpriteDrawing d;
  d.texels = source.texels;
  d.texelStride = source.stride;
  d.textureWidth = source.textureWidth, d.textureHeight = source.textureHeight;
  d.region = source.region;
  d.argb = 0xFFFFFFFFu;
  d.anchorX = source.anchorX, d.anchorY = source.anchorY;
  d.x = float(copy->originX), d.y = float(copy->originY);
  d.rotation = angle, d.hscale = d.vscale = scaled;
  d.smooth = true;
  d.painterSmooth = false;
  SpriteJob job;
  bool skip = false;
  if (!SpriteJob::Make(d, copy->width, copy->height, job, skip)) return nullptr;
  if (!skip) {
    const RasterTarget target{copy->texels.data(), long(copy->stride), copy->width, copy->height};
    std::vector<std::uint32_t> scratch;
    job.Draw(target, 0, copy->height, scratch);
  }

  const std::size_t bytes = copy->texels.size() * sizeof(std::uint32_t);
  while (bytes_ + bytes > budget_ && !ages_.empty()) {
    auto last = map_.find(ages_.back());
    bytes_ -= last->second.copy->texels.size() * sizeof(std::uint32_t);
    map_.erase(last);
    ages_.pop_back();
  }
  ages_.push_front(key);
  map_.emplace(key, Entry{copy, ages_.begin()});
  bytes_ += bytes;
  return copy;
}

}  // namespace spritekern
