/*
 * Serves cached pictures of sprite regions. Get rounds the requested rotation and scale to whole
 * steps, finds the record for the source through ShapeOf and looks for the step there; on a miss,
 * Make rasters the picture through SpriteJob. The byte total grows with each stored copy, and Trim
 * lowers it again. Trim also deletes records without copies, so a Shape pointer must not be used
 * across a call to it.
 */
#include "prepared_sprites.h"

#include <algorithm>
#include <cmath>

#include "sprite_raster.h"

namespace spritekern {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The largest distance from the anchor to a corner of the region, in texels.
double Reach(const PreparedSource& s) {
  // Starts at one texel so that the step counts derived from it stay sensible for tiny regions.
  double reach = 1.0;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of the corner number picks the right edge, bit 1 the bottom one.
    const double cx = ((corner & 1) ? s.region.width() : 0) - double(s.anchorX);
    const double cy = ((corner & 2) ? s.region.height() : 0) - double(s.anchorY);
    reach = std::max(reach, std::hypot(cx, cy));
  }
  return reach;
}

// Trim subtracts the same figure that Get added, so a stored copy must keep its size. The flat
// part makes even an empty copy count.
std::size_t BytesOf(const PreparedCopy& copy) { return copy.texels.size() * sizeof(std::uint32_t) + 64; }

}  // namespace

std::size_t PreparedSprites::Count() const {
  std::size_t n = 0;
  for (const auto& shape : shapes_) n += shape->copies.size();
  return n;
}

// Finds or adds the record of a source. The records are held by pointer, so their addresses
// survive growth of the vector.
PreparedSprites::Shape* PreparedSprites::ShapeOf(const PreparedSource& s) {
  auto same = [&](const Shape& shape) {
    return shape.image == s.key && shape.region == s.region && shape.anchorX == s.anchorX && shape.anchorY == s.anchorY;
  };
  // Many pictures of one source come one after the other.
  if (last_ && same(*last_)) return last_;
  for (const auto& shape : shapes_) {
    if (same(*shape)) return last_ = shape.get();
  }
  const double reach = Reach(s);
  // With this bound there are at most 8192 size steps, which keeps the step number in Get within
  // 32 bits.
  if (reach > 4096.0) return nullptr;
  auto shape = std::make_unique<Shape>();
  shape->image = s.key;
  shape->region = s.region;
  shape->anchorX = s.anchorX, shape->anchorY = s.anchorY;
  // Steps at which a corner moves by half a pixel; rounding to the nearest
  // step moves it by a quarter at most.
  shape->turns = std::clamp(int(std::ceil(kTwoPi * reach / 0.5 / 4.0)) * 4, 16, 8192);
  // For a 32x32 region anchored at its centre, the reach is about 22.6, which gives 288 turns and
  // 46 sizes.
  shape->sizes = std::max(2, int(std::ceil(2.0 * reach)));
  shapes_.push_back(std::move(shape));
  return last_ = shapes_.back().get();
}

const PreparedCopy* PreparedSprites::Get(const PreparedSource& source, float rotation, float scale) {
  // An anchor that is not a number would never compare equal in ShapeOf, and each call would add
  // another record.
  if (!std::isfinite(rotation) || !std::isfinite(scale) || !std::isfinite(source.anchorX) ||
      !std::isfinite(source.anchorY) || source.region.isEmpty() || scale <= 0.0f || scale > float(kMaxScale))
    return nullptr;
  Shape* shape = ShapeOf(source);
  if (!shape) return nullptr;
  // fmod keeps the sign, so a quarter turn back gives -0.25 and then 0.75, which is step 216 of
  // 288. Values just below a full turn round up to 288, and the remainder brings them back to 0.
  double turnsOf = std::fmod(double(rotation) / kTwoPi, 1.0);
  if (turnsOf < 0) turnsOf += 1.0;
  // Both products are at least 0, where adding a half and truncating rounds.
  const int turn = int(turnsOf * shape->turns + 0.5) % shape->turns;  // NOLINT(bugprone-incorrect-roundings)
  const int size = int(double(scale) * shape->sizes + 0.5);           // NOLINT(bugprone-incorrect-roundings)
  if (size == 0) return nullptr;
  // Size runs from 1 to kMaxScale * sizes, so each pair of turn and size has its own number.
  const std::uint32_t step = std::uint32_t(turn) * std::uint32_t(kMaxScale * shape->sizes + 1) + std::uint32_t(size);
  auto it = shape->copies.find(step);
  if (it != shape->copies.end()) {
    it->second->lastUsed = frame_;
    return &it->second->copy;
  }

  auto entry = std::make_unique<Entry>();
  // The picture is made from the rounded step, not from the request, because later requests that
  // round to the same step share it.
  const float angle = turn == 0 ? 0.0f : float(kTwoPi * turn / shape->turns);
  if (!Make(source, angle, float(size) / float(shape->sizes), entry->copy)) return nullptr;
  const std::size_t bytes = BytesOf(entry->copy);
  // Trimming to three quarters leaves room for further copies before the next sort and sweep.
  if (bytes_ + bytes > budget_) Trim(budget_ * 3 / 4);
  if (bytes_ + bytes > 2 * budget_) return nullptr;  // the last two frames hold it all
  shape = ShapeOf(source);                           // Trim may have dropped it
  entry->lastUsed = frame_;
  bytes_ += bytes;
  return &shape->copies.emplace(step, std::move(entry)).first->second->copy;
}

bool PreparedSprites::Make(const PreparedSource& source, float angle, float scaled, PreparedCopy& copy) const {
  // The turned and scaled corners around the anchor give the copy's size.
  const double c = std::cos(double(angle)) * scaled, s = std::sin(double(angle)) * scaled;
  // Starting at zero keeps the anchor inside the box, so both origins are at least 1.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const double lx = ((corner & 1) ? source.region.width() : 0) - double(source.anchorX);
    const double ly = ((corner & 2) ? source.region.height() : 0) - double(source.anchorY);
    const double sx = lx * c - ly * s, sy = lx * s + ly * c;
    minX = std::min(minX, sx), maxX = std::max(maxX, sx);
    minY = std::min(minY, sy), maxY = std::max(maxY, sy);
  }
  // Checked before the conversions to int and the pixel product below, which could overflow for
  // huge extents.
  if (maxX - minX > 1e4 || maxY - minY > 1e4) return false;
  copy.originX = -int(std::floor(minX)) + 1;
  copy.originY = -int(std::floor(minY)) + 1;
  // An unturned 32x32 region at scale 1, anchored at its centre, gets origin 17 and width 17 + 16
  // + 2 = 35.
  copy.width = copy.originX + int(std::ceil(maxX)) + 2;
  copy.height = copy.originY + int(std::ceil(maxY)) + 2;
  if (long(copy.width) * copy.height > kMaxPixels) return false;
  copy.stride = copy.width + 8;
  copy.texels.assign(std::size_t(copy.stride) * std::size_t(copy.height), 0u);

  SpriteDrawing d;
  d.texels = source.texels;
  d.texelStride = source.stride;
  d.textureWidth = source.textureWidth, d.textureHeight = source.textureHeight;
  d.region = source.region;
  // Opaque white changes no pixel; the cache key holds no colour, so the copy must not either.
  d.argb = 0xFFFFFFFFu;
  d.anchorX = source.anchorX, d.anchorY = source.anchorY;
  d.x = float(copy.originX), d.y = float(copy.originY);
  d.rotation = angle, d.hscale = d.vscale = scaled;
  d.smooth = true;
  d.painterSmooth = false;
  SpriteJob job;
  bool skip = false;
  if (!SpriteJob::Make(d, copy.width, copy.height, job, skip)) return false;
  // An empty copy counts as success and is cached, so the next request for this step does not run
  // Make again.
  if (skip) {
    copy.width = copy.height = 0;  // nothing to draw
    copy.texels.clear();
    return true;
  }
  const RasterTarget target{copy.texels.data(), long(copy.stride), copy.width, copy.height};
  std::vector<std::uint32_t> scratch;
  job.Draw(target, 0, copy.height, scratch);
  return true;
}

void PreparedSprites::Trim(std::size_t target) {
  // The copies that may go, oldest first.
  std::vector<std::pair<std::uint64_t, std::pair<Shape*, std::uint32_t>>> old;
  for (const auto& shape : shapes_) {
    for (const auto& [step, entry] : shape->copies) {
      // In frame 10, copies last used in frame 8 or earlier may go. They are gathered first
      // because erasing inside this loop would invalidate its iterators.
      if (entry->lastUsed + 1 < frame_) old.push_back({entry->lastUsed, {shape.get(), step}});
    }
  }
  std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [used, where] : old) {
    if (bytes_ <= target) break;
    auto it = where.first->copies.find(where.second);
    bytes_ -= BytesOf(it->second->copy);
    where.first->copies.erase(it);
  }
  std::erase_if(shapes_, [](const std::unique_ptr<Shape>& shape) { return shape->copies.empty(); });
  // The remembered record may be among those just deleted.
  last_ = nullptr;
}

}  // namespace spritekern
