// CGXPFileLoader: the directory is read once at Open; each entry is read
// from the file once and then served from the cache.
#include "resources/gxp_file_loader.h"

#include "platform/paths.h"

CGXPFileLoader::CGXPFileLoader() = default;
CGXPFileLoader::~CGXPFileLoader() = default;

bool CGXPFileLoader::Open(std::u16string_view path) {
  if (archive_.IsOpen()) return false;
  if (!archive_.Open(platform::NativePath(path))) return false;
  path_ = std::u16string(path);
  return true;
}

bool CGXPFileLoader::ReadEntry(std::string_view name, const std::uint8_t** buffer, std::uint32_t* size) {
  const std::uint32_t hash = NameHash(name);
  if (!buffer || !archive_.IsOpen()) return false;
  const gxp::Record* record = archive_.Find(hash);
  if (!record) return false;
  if (auto it = cache_.find(hash); it != cache_.end()) {
    *buffer = it->second.bytes.get();
    if (size) *size = it->second.size;
    return true;
  }
  // Checked before allocating: a record pointing past the end of the file
  // never costs more memory than the file holds.
  if (!archive_.InFile(*record)) return false;
  Cached entry;
  entry.bytes.reset(new std::uint8_t[record->size ? record->size : 1]);
  entry.size = record->size;
  if (!archive_.ReadInto(*record, entry.bytes.get())) return false;
  *buffer = entry.bytes.get();
  if (size) *size = entry.size;
  cache_.emplace(hash, std::move(entry));
  return true;
}
