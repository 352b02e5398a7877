// The .gxp archive format, in one place for every reader and writer.
//
// A file is a 48-byte header, a directory of N 12-byte records and the data
// area. All integers are unsigned 32-bit little-endian.
//
//   header  0  magic 'P' 'X' 'G' 0 (0x00475850)
//           4  not interpreted (writers store 0)
//           8  N, the number of directory records
//          12  data base: entry offsets count from file offset 48 + data base
//          16  32 bytes not interpreted
//   record  0  NameHash of the entry's name
//           4  size of the entry's data
//           8  offset of the data, relative to 48 + data base
//
// Entries carry no names, only hashes; the first record of a hash wins.
// A directory cut short by the end of the file reads as all-zero records.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Hash of an entry name (narrow bytes, ANSI code page). ASCII letters are
// folded to lower case; only the first 256 bytes count. Reentrant.
std::uint32_t NameHash(std::string_view name);

namespace gxp {

inline constexpr std::uint32_t kMagic = 0x00475850;
inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kRecordSize = 12;

struct Header {
  std::uint32_t magic = kMagic;
  std::uint32_t word4 = 0;
  std::uint32_t count = 0;
  std::uint32_t dataBase = 0;
  std::array<std::uint8_t, 32> reserved{};
};

struct Record {
  std::uint32_t hash = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// Header bytes to fields: false when fewer than 48 bytes or the magic is wrong.
bool ParseHeader(std::span<const std::uint8_t> bytes, Header& out);
std::array<std::uint8_t, kHeaderSize> EncodeHeader(const Header& header);
Record ParseRecord(const std::uint8_t* bytes12);
std::array<std::uint8_t, kRecordSize> EncodeRecord(const Record& record);

// File offset of an entry's first byte (64-bit: 48 + base + offset can pass 4 GiB).
inline std::uint64_t DataOffset(const Header& header, const Record& record) {
  return kHeaderSize + std::uint64_t(header.dataBase) + record.offset;
}

// One open archive: its header, its directory and the file, with reads that
// never reach outside the file. Not copyable; owns the FILE*.
class Archive {
 public:
  Archive() = default;
  ~Archive();
  Archive(Archive&& other) noexcept;
  Archive& operator=(Archive&& other) noexcept;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens a native path for reading (shared) and loads header and directory.
  bool Open(const std::filesystem::path& nativePath);
  // Same from a file opened by the caller ("rb"); the archive owns it from
  // here on and closes it when the header is refused.
  bool Attach(std::FILE* file);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  const Header& GetHeader() const { return header_; }
  std::uint64_t FileSize() const { return fileSize_; }
  // Records as read, in file order (duplicates included). When the directory
  // was cut short, one all-zero record stands for the missing ones.
  const std::vector<Record>& Records() const { return records_; }
  bool DirectoryCutShort() const { return cutShort_; }

  // The first record of a hash, or null.
  const Record* Find(std::uint32_t hash) const;
  const Record* Find(std::string_view name) const { return Find(NameHash(name)); }

  // True when the entry's bytes lie wholly inside the file.
  bool InFile(const Record& record) const;
  // Reads an entry's bytes into `out` (record.size bytes). False, with nothing
  // written, when the entry lies outside the file or the read fails.
  bool ReadInto(const Record& record, std::uint8_t* out);
  // Same into a vector (allocated only after the bounds check).
  bool Read(const Record& record, std::vector<std::uint8_t>& out);

 private:
  bool LoadDirectory();

  std::FILE* file_ = nullptr;
  std::uint64_t fileSize_ = 0;
  Header header_{};
  std::vector<Record> records_;
  std::unordered_map<std::uint32_t, std::uint32_t> index_;  // hash -> first record
  bool cutShort_ = false;
};

// Writing: entries in the order given, data right after the directory
// (data base 12·N), header words 4 and 16..47 zero.
struct NamedEntry {
  std::string name;  // narrow (ANSI) text, as the client asks for it
  std::vector<std::uint8_t> bytes;
};
// False with a reason when two names share a hash (the second could never be
// read), the archive would pass 4 GiB or the file cannot be written.
bool WriteArchive(const std::filesystem::path& nativePath, const std::vector<NamedEntry>& entries,
                  std::string* error = nullptr);

}  // namespace gxp
