// Reads for the engine and its scripts: the mounted archives first, then
// files under the program folder.
#include <fstream>

#include "engine_impl.h"
#include "platform/paths.h"
#include "spritekern_paths.h"

namespace spritekern {

// Copies the bytes and gives the resource back at once, so the caller owns what it gets. On
// failure `out` is untouched; an empty file succeeds with an empty `out`.
bool Engine::ReadBytes(std::u16string_view name, std::vector<std::uint8_t>& out) {
  std::size_t size = 0;
  const std::uint8_t* bytes = LoadResource(name, &size);
  if (!bytes) return false;
  out.assign(bytes, bytes + size);
  FreeResource(bytes);
  return true;
}

const std::uint8_t* Engine::LoadResource(std::u16string_view name, std::size_t* size) {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  // An archive entry hides a disk file of the same name. Its bytes are not entered in
  // diskResources_.
  if (archives_.ReadArchiveEntry(name, data, length)) {
    if (size) *size = length;
    return data;
  }
  std::filesystem::path path = ResolveProgramPath(name);
  if (path.empty() || !platform::FileExists(path) || platform::IsDirectory(path)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto buffer = std::make_unique<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                            std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  // Keep a non-null pointer even for an empty file.
  if (buffer->empty()) buffer->reserve(1);
  // The address of the vector's storage is the key. Moving the unique_ptr into the map does not
  // move that storage, so the pointer stays valid until FreeResource.
  const std::uint8_t* key = buffer->data();
  if (size) *size = buffer->size();
  diskResources_[key] = std::move(buffer);
  return key;
}

// A pointer that came from an archive is not in the map, so erasing it does nothing and callers
// needn't know the source.
void Engine::FreeResource(const std::uint8_t* bytes) { diskResources_.erase(bytes); }

bool Engine::MountArchive(std::u16string_view path) { return archives_.Mount(path); }

bool Engine::ReadArchiveEntry(std::u16string_view name, const std::uint8_t** bytes, std::size_t* size) {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (!archives_.ReadArchiveEntry(name, data, length)) return false;
  // Either output may be null, for instance to test only whether an entry exists.
  if (bytes) *bytes = data;
  if (size) *size = length;
  return true;
}

bool Engine::ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) {
  return archives_.ReadArchiveEntry(name, data, size);
}

}  // namespace spritekern
