/*
 * Draws a text onto a clear canvas, cuts it to the pixels covered and keeps the picture for the
 * next request with an equal key. The age list points at the keys stored inside the map, so an
 * entry must be in the map before it can join the list, and must leave both together. Width keeps
 * its numbers in a map of its own, which the byte budget does not count.
 */
#include "text_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "qt_text.h"

namespace spritekern {

namespace {

// The part of a picture's pixels that is not clear.
QRect Covered(const QImage& image) {
  // The limits start inside out, so the first covered pixel sets all four; `bottom` still at -1
  // means the picture is wholly clear.
  int top = image.height(), bottom = -1, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    top = std::min(top, y), bottom = y;
    left = std::min(left, first), right = std::max(right, last);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<std::u16string>()(k.text);
  for (std::uint64_t v : {std::uint64_t(k.pixelSize), std::uint64_t(k.argb), std::uint64_t(std::uint32_t(k.fx)),
                          std::uint64_t(std::uint32_t(k.fy))}) {
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return h;
}

std::shared_ptr<const TextPicture> TextCache::Get(std::u16string_view text, const QFont& font, int pixelSize,
                                                  std::uint32_t argb, float x, float y) {
  // Rounding down rather than towards zero keeps the fraction positive left of the origin: -0.25
  // gives 0.75, so fx = 48.
  const double fracX = double(x) - std::floor(double(x)), fracY = double(y) - std::floor(double(y));
  Key key{std::u16string(text), pixelSize, argb, int(fracX * 64.0), int(fracY * 64.0)};
  auto it = map_.find(key);
  if (it != map_.end()) {
    ages_.splice(ages_.begin(), ages_, it->second.age);
    return it->second.picture;
  }
  const QFontMetricsF metrics(font);
  const QString qtext = ToQString(text);
  // Room around the advance for glyphs that reach beyond it.
  const int pad = pixelSize / 2 + 2;
  const double advance = metrics.horizontalAdvance(qtext);
  // The pad goes on both sides: pixel size 16 gives pad 10, so an advance of 30.2 makes a canvas
  // 31 + 20 = 51 wide.
  const long width = long(std::ceil(advance)) + 2L * pad, height = long(std::ceil(metrics.height())) + 2L * pad;
  // The uncut canvas is weighed, at 4 bytes a pixel, before any memory is taken for it.
  if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) * 4 >= Largest()) return nullptr;

  QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    // The painter ends with this block, before the canvas is read.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(argb));
    // Drawn at the key's 1/64 steps, not at the exact x and y, so the picture suits every position
    // that shares the key. The ascent is added because drawText takes the baseline.
    painter.drawText(QPointF(pad + key.fx / 64.0, pad + key.fy / 64.0 + metrics.ascent()), qtext);
  }
  auto picture = std::make_shared<TextPicture>();
  const QRect covered = Covered(canvas);
  // A text without visible pixels, such as spaces, is kept with a null image, so it is not drawn
  // again either.
  if (!covered.isEmpty()) picture->image = canvas.copy(covered);
  picture->dx = covered.isEmpty() ? 0 : covered.x() - pad;
  picture->dy = covered.isEmpty() ? 0 : covered.y() - pad;

  // The eviction below must subtract this same sum, or `bytes_` drifts from what is kept.
  const std::size_t bytes = std::size_t(picture->image.sizeInBytes()) + text.size() * 2 + 64;
  while (bytes_ + bytes > budget_ && !ages_.empty()) {
    auto last = map_.find(*ages_.back());
    bytes_ -= std::size_t(last->second.picture->image.sizeInBytes()) + last->first.text.size() * 2 + 64;
    ages_.pop_back();
    map_.erase(last);
  }
  // The list needs the address of the key in the map, not of the local one just moved from. Map
  // nodes stay put when the table grows, so that address holds until the entry is erased.
  auto [placed, added] = map_.emplace(std::move(key), Entry{picture, {}});
  ages_.push_front(&placed->first);
  placed->second.age = ages_.begin();
  bytes_ += bytes;
  return picture;
}

int TextCache::Width(std::u16string_view text, const QFont& font, int pixelSize) {
  if (text.size() > kLongestKeptWidth) return int(std::ceil(QFontMetricsF(font).horizontalAdvance(ToQString(text))));
  std::u16string key;
  key.reserve(text.size() + 1);
  // The size takes exactly one unit in front, so it cannot run together with digits that begin the
  // text.
  key.push_back(char16_t(pixelSize));
  key.append(text);
  auto it = widths_.find(key);
  if (it != widths_.end()) return it->second;
  if (widths_.size() >= kMaxWidths) widths_.clear();
  const int width = int(std::ceil(QFontMetricsF(font).horizontalAdvance(ToQString(text))));
  widths_.emplace(std::move(key), width);
  return width;
}

}  // namespace spritekern
