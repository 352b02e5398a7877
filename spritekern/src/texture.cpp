#include "texture.h"

#include "platform/codepage.h"
#include "spritekern/log_manager.h"

namespace spritekern {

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
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
  if (!image.loadFromData(data, hint) && hint) image.loadFromData(data);
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::shared_ptr<Texture> TextureCache::Get(std::u16string_view name) {
  std::u16string key = FoldName(name);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  auto texture = std::make_shared<Texture>();
  texture->name = std::u16string(name);
  std::vector<std::uint8_t> bytes;
  if (name.empty() || !reader_(name, bytes)) {
    CGXLogManager::GetSingletonPtr()->LogMessageUtf8("texture not found: " + platform::WideToUtf8(name), LML_NORMAL);
  } else {
    texture->image = DecodeImage(bytes.data(), bytes.size(), name);
    if (!texture->Ok()) {
      CGXLogManager::GetSingletonPtr()->LogMessageUtf8("texture cannot be decoded: " + platform::WideToUtf8(name),
                                                       LML_NORMAL);
    }
  }
  cache_.emplace(std::move(key), texture);
  return texture;
}

}  // namespace spritekern
