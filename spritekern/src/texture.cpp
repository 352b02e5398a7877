/*
 * Reads image files through the reader the cache was given, decodes them and shares the result
 * under the folded name. Get does this once a name, and DropChanged later reads the same names
 * again, comparing only presence and fingerprint, without decoding. Entries are shared pointers,
 * so a dropped texture lives on with its holders.
 */
#include "texture.h"

#include "platform/codepage.h"
#include "script/content_folder.h"

namespace spritekern {

// "Data/A.PNG" becomes "data\a.png"; letters outside ASCII stay as they are.
std::u16string FoldName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c == u'/') c = u'\\';
  }
  return out;
}

QImage DecodeImage(const std::uint8_t* bytes, std::size_t size, std::u16string_view name) {
  if (!bytes || size == 0 || size > std::size_t(INT32_MAX)) return {};
  std::u16string folded = FoldName(name);
  const char* hint = nullptr;
  if (folded.ends_with(u".tga")) hint = "TGA";
  QImage image;
  // The array only borrows `bytes`, which is enough because decoding is finished before the
  // return.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
  // A file named .tga may hold another format, so a failed hint is followed by a try without one.
  if (!image.loadFromData(data, hint) && hint) image.loadFromData(data);
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TextureCache::Read TextureCache::ReadName(std::u16string_view name) {
  Read read;
  read.found = !name.empty() && reader_(name, read.bytes);
  if (read.found)
    read.fingerprint = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
  return read;
}

std::shared_ptr<Texture> TextureCache::Get(std::u16string_view name) {
  std::u16string key = FoldName(name);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  auto texture = std::make_shared<Texture>();
  // The name is kept as asked for, since DropChanged passes it to the reader again; the map key is
  // folded.
  texture->name = std::u16string(name);
  Read read = ReadName(name);
  texture->found = read.found;
  texture->fingerprint = read.fingerprint;
  if (!read.found) {
    ReportUnreadableFile("texture not found: " + platform::WideToAnsiLossy(name));
  } else {
    texture->image = DecodeImage(read.bytes.data(), read.bytes.size(), name);
    if (!texture->Ok()) ReportUnreadableFile("texture cannot be decoded: " + platform::WideToAnsiLossy(name));
  }
  cache_.emplace(std::move(key), texture);
  return texture;
}

std::vector<std::u16string> TextureCache::DropChanged() {
  std::vector<std::u16string> dropped;
  for (auto it = cache_.begin(); it != cache_.end();) {
    const Read read = ReadName(it->second->name);
    if (read.found == it->second->found && read.fingerprint == it->second->fingerprint) {
      ++it;
      continue;
    }
    // The key is copied out before the erase destroys it.
    dropped.push_back(it->first);
    it = cache_.erase(it);
  }
  return dropped;
}

}  // namespace spritekern
