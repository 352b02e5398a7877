// Texts drawn once into pictures and kept: a frame that shows the same
// text in the same font, colour and place within a pixel blends the kept
// picture instead of laying out and drawing the glyphs again. Kept up to a
// byte budget, least recently used first out; a text whose picture would
// take more than a part of the budget is not kept (drawn directly).
#pragma once
#include <QFont>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace spritekern {

struct TextPicture {
  QImage image;  // premultiplied, cut to the pixels the glyphs cover
  int dx, dy;    // from the whole-pixel position of the text to the picture's corner
};

class TextCache {
 public:
  explicit TextCache(std::size_t byteBudget) : budget_(byteBudget) {}

  // The picture of `text` drawn at (x, y) (the top-left of its line box) in
  // `font` (pixel size `pixelSize`) and `argb`; null when it is too large
  // to keep. `x`, `y` only count within their pixel (in 1/64).
  std::shared_ptr<const TextPicture> Get(std::u16string_view text, const QFont& font, int pixelSize, std::uint32_t argb,
                                         float x, float y);
  // Width in pixels as Spritekern.TextWidth gives it, kept with the pictures' texts.
  int Width(std::u16string_view text, const QFont& font, int pixelSize);

  std::size_t Bytes() const { return bytes_; }
  std::size_t Budget() const { return budget_; }
  std::size_t Count() const { return map_.size(); }
  // A picture of this many bytes or more is not kept.
  std::size_t Largest() const { return budget_ / 8; }

 private:
  struct Key {
    std::u16string text;
    int pixelSize;
    std::uint32_t argb;
    int fx, fy;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    std::shared_ptr<const TextPicture> picture;
    std::list<const Key*>::iterator age;
  };

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::unordered_map<Key, Entry, KeyHash> map_;
  std::list<const Key*> ages_;                      // most recently used first
  std::unordered_map<std::u16string, int> widths_;  // the pixel size, then the text; emptied when full
  static constexpr std::size_t kMaxWidths = 4096, kLongestKeptWidth = 256;
};

}  // namespace spritekern
