// The current engine reader and the plain mount list over archive loaders.
#include "script/archive_reader.h"

#include "common/text.h"
#include "resources/gxp_file_loader.h"
#include "script/content_folder.h"
#include "script/script_list.h"

namespace {
// Finds an entry by trying the content folder first and the mounted loaders after it, so a file
// being edited hides the packed entry of the same name. The current reader is a plain pointer kept
// without ownership, so it has to be replaced or cleared before its object goes away.
IArchiveReader* g_reader = nullptr;
}

bool IArchiveReader::LoadListBuffer(lua_State* L, const std::uint8_t* data, std::size_t size) {
  // A null pointer is accepted with size 0, as an empty list; null with a size is refused.
  if (!L || (!data && size)) return false;
  return RunArchiveList(L, *this, std::string_view(reinterpret_cast<const char*>(data), size));
}

void SetCurrentArchiveReader(IArchiveReader* reader) { g_reader = reader; }
IArchiveReader* CurrentArchiveReader() { return g_reader; }

CGXPArchiveSet::CGXPArchiveSet() = default;
CGXPArchiveSet::~CGXPArchiveSet() = default;

bool CGXPArchiveSet::Mount(std::u16string_view path) {
  auto loader = std::make_unique<CGXPFileLoader>();
  if (!loader->Open(path)) return false;
  loaders_.push_back(std::move(loader));
  return true;
}

bool CGXPArchiveSet::ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) {
  const std::string narrow = ToNarrow(name);
  if (narrow.empty()) return false;
  if (auto entry = ReadFromContentFolder(narrow)) {
    data = entry->data;
    size = entry->size;
    return true;
  }
  // Loaders are asked in mount order and the first hit wins; when none has the entry, `data` and
  // `size` stay untouched.
  for (auto& loader : loaders_) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (loader->ReadEntry(narrow, &bytes, &length)) {
      data = bytes;
      size = length;
      return true;
    }
  }
  return false;
}

std::string CGXPArchiveSet::SourceName(const std::string& name) {
  if (auto entry = ReadFromContentFolder(name)) return entry->shownName;
  return name;
}
