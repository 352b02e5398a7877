/*
 * Finds which pixels changed between two frames' drawing lists. AddDifferences passes the bounds
 * of changed drawings to a Damage, which widens one column span per band and keeps the total area
 * current; Rects turns the spans into rectangles.
 */
#include "frame_ops.h"

#include <algorithm>

namespace spritekern {

// A shared picture counts in full for each drawing that holds it.
std::size_t FrameOp::HeldBytes() const {
  std::size_t bytes = text.size() * sizeof(char16_t) + items.size() * sizeof(BatchItem);
  if (picture) bytes += std::size_t(picture->image.sizeInBytes());
  return bytes;
}

// Rounding up gives a partial last band: 100 rows make 7 bands, the last of 4 rows.
Damage::Damage(int width, int height)
    : width_(width),
      height_(height),
      left_(std::size_t((height + kBandRows - 1) / kBandRows), width),
      right_(left_.size(), -1) {}

void Damage::Add(const QRect& rect) {
  // Clipping keeps the band indexes below in range.
  const QRect r = rect & QRect(0, 0, width_, height_);
  if (r.isEmpty()) return;
  for (int band = r.top() / kBandRows; band <= r.bottom() / kBandRows; ++band) {
    int& left = left_[std::size_t(band)];
    int& right = right_[std::size_t(band)];
    const int rows = std::min(kBandRows, height_ - band * kBandRows);
    // The old span's area comes off first, so overlaps count once: 10..19 widened by 30..39 goes
    // from 160 to 480 pixels, gap included.
    if (left <= right) area_ -= (long long)(right - left + 1) * rows;
    left = std::min(left, r.left());
    right = std::max(right, r.right());
    area_ += (long long)(right - left + 1) * rows;
  }
}

std::vector<QRect> Damage::Rects() const {
  std::vector<QRect> rects;
  for (std::size_t band = 0; band < left_.size(); ++band) {
    if (left_[band] > right_[band]) continue;
    const int top = int(band) * kBandRows, bottom = std::min(top + kBandRows, height_) - 1;
    if (!rects.empty() && rects.back().bottom() == top - 1 && rects.back().left() == left_[band] &&
        rects.back().right() == right_[band]) {
      rects.back().setBottom(bottom);
    } else {
      rects.emplace_back(QPoint(left_[band], top), QPoint(right_[band], bottom));
    }
  }
  return rects;
}

void AddDifferences(const std::vector<FrameOp>& before, const std::vector<FrameOp>& after, Damage& damage) {
  std::size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) ++first;
  // Stopping at `first` keeps a drawing from matching twice: A A against A A A leaves one new A.
  std::size_t last = 0;  // equal drawings at the end
  while (last < before.size() - first && last < after.size() - first &&
         before[before.size() - 1 - last] == after[after.size() - 1 - last])
    ++last;
  const std::size_t oldCount = before.size() - first - last, newCount = after.size() - first - last;
  if (oldCount == newCount) {
    // The same number changed: each drawing against its counterpart.
    for (std::size_t i = first; i < first + oldCount; ++i) {
      if (before[i] == after[i]) continue;
      // The old bounds count too, since a moved drawing uncovers what lay beneath.
      damage.Add(before[i].bounds);
      damage.Add(after[i].bounds);
    }
    return;
  }
  for (std::size_t i = first; i < first + oldCount; ++i) damage.Add(before[i].bounds);
  for (std::size_t i = first; i < first + newCount; ++i) damage.Add(after[i].bounds);
}

}  // namespace spritekern
