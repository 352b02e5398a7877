// Writes .gxp archives (the content tools' side of the format).
#include <fstream>
#include <unordered_map>

#include "resources/gxp_format.h"

namespace gxp {

bool WriteArchive(const std::filesystem::path& nativePath, const std::vector<NamedEntry>& entries, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const std::uint64_t directoryBytes = std::uint64_t(entries.size()) * kRecordSize;
  // The directory's size is stored as the 32-bit data base, so it must fit; the product above is
  // 64-bit and shows the excess instead of wrapping.
  if (directoryBytes > 0xFFFFFFFFu) return fail("too many entries");

  std::vector<Record> records;
  records.reserve(entries.size());
  std::unordered_map<std::uint32_t, const std::string*> names;
  std::uint64_t offset = 0;
  // Offsets are running sums of the sizes before them. Entries of 5 and 3 bytes get offsets 0 and
  // 5; with a data base of 24 their bytes start at file offsets 72 and 77.
  for (const NamedEntry& entry : entries) {
    const std::uint32_t hash = NameHash(entry.name);
    // The map points at names inside `entries`, which does not change during the call, so the
    // message can quote both.
    auto [it, fresh] = names.try_emplace(hash, &entry.name);
    if (!fresh) return fail("names \"" + *it->second + "\" and \"" + entry.name + "\" have the same hash");
    if (entry.bytes.size() > 0xFFFFFFFFu || offset > 0xFFFFFFFFu) return fail("archive larger than 4 GiB");
    records.push_back(Record{hash, std::uint32_t(entry.bytes.size()), std::uint32_t(offset)});
    offset += entry.bytes.size();
  }
  if (kHeaderSize + directoryBytes + offset > 0xFFFFFFFFu) return fail("archive larger than 4 GiB");

  Header header;
  header.count = std::uint32_t(entries.size());
  header.dataBase = std::uint32_t(directoryBytes);
  // Opening truncates an existing file, so the hash and size checks above come first and leave it
  // untouched when they refuse.
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot create " + nativePath.string());
  const auto head = EncodeHeader(header);
  out.write(reinterpret_cast<const char*>(head.data()), head.size());
  for (const Record& record : records) {
    const auto bytes = EncodeRecord(record);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Must follow the same order as the loop that computed the offsets, with nothing written in
  // between.
  for (const NamedEntry& entry : entries)
    out.write(reinterpret_cast<const char*>(entry.bytes.data()), std::streamsize(entry.bytes.size()));
  // Closing flushes what is still buffered. Stream errors stick, so the one test after it covers
  // every write above.
  out.close();
  if (!out) return fail("cannot write " + nativePath.string());
  return true;
}

}  // namespace gxp
