// Bytes as the store files of the program folder, config.db and info.db: read,
// write what was read, read again. Reading never fails on a file's bytes;
// the second read gives what the first did and writing it once more gives
// the same file (the round trip is stable). The plain layout is read from
// the bytes too (ParseConfigStore before any cipher).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/work_folder.h"
#include "platform/program_folder.h"
#include "stores/stores.h"

namespace {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Require(bool condition) {
  if (!condition) std::abort();
}

void Plant(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void ConfigRoundTrip(std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = ConfigStorePath();
  Plant(path, bytes);
  ConfigStoreData first;
  const StoreRead read = ReadConfigStoreFile(path, first);
  Require(read != StoreRead::Unavailable);
  if (read == StoreRead::OldLayoutDeleted) {
    Require(bytes.size() % ConfigStoreData::kNameBytes == 6 && !std::filesystem::exists(path));
    return;
  }
  Require((read == StoreRead::Empty) == bytes.empty());
  for (const auto* history : {&first.history0, &first.history1})
    for (const std::u16string& name : *history) Require(name.size() > 3 && name.size() <= 12);
  Require(first.accountName.size() <= 12 && first.passwordDigest.size() <= 32 && first.lastServer.size() <= 15);
  Require(WriteConfigStoreFile(path, first));
  const std::string written = FileBytes(path);
  ConfigStoreData second;
  Require(ReadConfigStoreFile(path, second) == StoreRead::Read && second == first);
  Require(WriteConfigStoreFile(path, second) && FileBytes(path) == written);
  // The plain layout of the same bytes, as a deciphered file would hold them.
  const ConfigStoreData plain = ParseConfigStore(bytes);
  Require(ParseConfigStore(BuildConfigStore(plain)) == plain);
}

void OptionsRoundTrip(std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = OptionsStorePath();
  Plant(path, bytes);
  OptionsData first;
  first.SetI32(12, 77);  // kept when the file is empty
  const StoreRead read = ReadOptionsStoreFile(path, first);
  Require(read != StoreRead::Unavailable && read != StoreRead::OldLayoutDeleted);
  Require((read == StoreRead::Empty) == bytes.empty());
  if (read == StoreRead::Empty) Require(first.I32(12) == 77);
  Require(first.I32(0) >= 1 && first.I32(4) >= 1);
  Require(WriteOptionsStoreFile(path, first));
  OptionsData second;
  Require(ReadOptionsStoreFile(path, second) == StoreRead::Read && second.bytes == first.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::OverrideProgramFolderForTesting(FuzzWorkFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  ConfigRoundTrip(bytes);
  OptionsRoundTrip(bytes);
  return 0;
}
