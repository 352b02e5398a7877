// Decoded textures, shared by the sprites that use them and cached by name
// (case of ASCII letters ignored, as archive names are). A name that cannot
// be loaded or decoded is cached too, so it is reported once.
#pragma once
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spritekern {

struct Texture {
  std::u16string name;
  QImage image;  // ARGB32 premultiplied; null when missing or undecodable
  bool found = false;
  std::size_t fingerprint = 0;  // of the bytes read
  bool Ok() const { return !image.isNull(); }
};

// Decodes image bytes (BMP, PNG, JPEG, GIF, TGA ... whatever Qt reads); the
// name's extension is a hint for formats without a signature (TGA).
QImage DecodeImage(const std::uint8_t* bytes, std::size_t size, std::u16string_view name);

class TextureCache {
 private:
  struct Read {
    bool found = false;
    std::vector<std::uint8_t> bytes;
    std::size_t fingerprint = 0;
  };
  Read ReadName(std::u16string_view name);

 public:
 public:
  // Reads the bytes of a name; false when there are none.
  using Reader = std::function<bool(std::u16string_view name, std::vector<std::uint8_t>& out)>;
  explicit TextureCache(Reader reader) : reader_(std::move(reader)) {}

  // The texture of `name`, loaded on first use. A failure writes one line
  // to the engine's log and gives a texture without image.
  std::shared_ptr<Texture> Get(std::u16string_view name);
  std::size_t Size() const { return cache_.size(); }
  void Clear() { cache_.clear(); }
  // Reads every cached name again and forgets those whose bytes changed
  // (or that appeared or went), so the next Get decodes the new file;
  // sprites made before keep the old picture. The folded names dropped.
  std::vector<std::u16string> DropChanged();

 private:
  Reader reader_;
  std::unordered_map<std::u16string, std::shared_ptr<Texture>> cache_;
};

// ASCII letters folded to lower case, '/' as '\\' (cache keys).
std::u16string FoldName(std::u16string_view name);

}  // namespace spritekern
