// Header and directory parsing and bounds-checked entry reads of .gxp files.
#include "resources/gxp_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gxp {
namespace {

// Builds the value from single bytes, so neither the host's byte order nor the alignment of `p`
// matters: 50 58 47 00 reads as 0x00475850.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  // off_t is signed, so an offset above INT64_MAX could turn negative in the cast below.
  if (offset > std::uint64_t(INT64_MAX)) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

bool ParseHeader(std::span<const std::uint8_t> bytes, Header& out) {
  if (bytes.size() < kHeaderSize) return false;
  const std::uint8_t* p = bytes.data();
  Header h;
  h.magic = Le32(p);
  h.word4 = Le32(p + 4);
  h.count = Le32(p + 8);
  h.dataBase = Le32(p + 12);
  std::memcpy(h.reserved.data(), p + 16, h.reserved.size());
  // `out` is assigned only after this test, so a refused header leaves the caller's object as it
  // was.
  if (h.magic != kMagic) return false;
  out = h;
  return true;
}

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const Header& header) {
  std::array<std::uint8_t, kHeaderSize> out{};
  PutLe32(out.data(), header.magic);
  PutLe32(out.data() + 4, header.word4);
  PutLe32(out.data() + 8, header.count);
  PutLe32(out.data() + 12, header.dataBase);
  std::memcpy(out.data() + 16, header.reserved.data(), header.reserved.size());
  return out;
}

Record ParseRecord(const std::uint8_t* bytes12) { return Record{Le32(bytes12), Le32(bytes12 + 4), Le32(bytes12 + 8)}; }

std::array<std::uint8_t, kRecordSize> EncodeRecord(const Record& record) {
  std::array<std::uint8_t, kRecordSize> out{};
  PutLe32(out.data(), record.hash);
  PutLe32(out.data() + 4, record.size);
  PutLe32(out.data() + 8, record.offset);
  return out;
}

Archive::~Archive() { Close(); }

// The members already hold their defaults here, so the Close inside the assignment finds no file
// to close.
Archive::Archive(Archive&& other) noexcept { *this = std::move(other); }

Archive& Archive::operator=(Archive&& other) noexcept {
  if (this != &other) {
    Close();
    // The exchange leaves null in `other`, so its destructor cannot close the FILE* that this
    // object now owns.
    file_ = std::exchange(other.file_, nullptr);
    fileSize_ = other.fileSize_;
    header_ = other.header_;
    records_ = std::move(other.records_);
    index_ = std::move(other.index_);
    cutShort_ = other.cutShort_;
  }
  return *this;
}

bool Archive::Open(const std::filesystem::path& nativePath) {
  // The previous archive is closed before the new path is looked at, so a failed Open leaves this
  // object closed.
  Close();
  // Only plain files: opening a pipe would wait for a writer.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nativePath, ec)) return false;
  std::FILE* file = std::fopen(nativePath.c_str(), "rb");
  if (!file) return false;
  return Attach(file);
}

bool Archive::Attach(std::FILE* file) {
  Close();
  if (!file) return false;
  file_ = file;
  // Whole directories and entries are read in one call each; a stdio buffer
  // would only copy them twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  // The file's size is taken from the position of its end, so a stream that cannot seek is refused
  // and closed here.
  if (fseeko(file_, 0, SEEK_END) != 0) {
    Close();
    return false;
  }
  off_t end = ftello(file_);
  std::uint8_t head[kHeaderSize];
  // The tests depend on their order: rewind, read, then parse into `header_`. Success leaves the
  // file position at byte 48, where LoadDirectory goes on reading without a seek of its own.
  if (end < 0 || !SeekTo(file_, 0) || std::fread(head, 1, kHeaderSize, file_) != kHeaderSize ||
      !ParseHeader(head, header_)) {
    Close();
    return false;
  }
  fileSize_ = std::uint64_t(end);
  return LoadDirectory();
}

// Reads the records that the file holds in one piece. Records past the end
// of the file would all read as zero, so they are one zero record here: the
// result is the same and a huge N costs nothing.
bool Archive::LoadDirectory() {
  // Attach has read 48 bytes by now, so the subtraction does not wrap. In a 100-byte file with N =
  // 10, (100 - 48) / 12 gives 4 whole records; the last 4 bytes are ignored, one zero record is
  // appended and `cutShort_` becomes true.
  const std::uint64_t available = (fileSize_ - kHeaderSize) / kRecordSize;
  const std::uint64_t whole = std::min<std::uint64_t>(header_.count, available);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(whole) * kRecordSize);
  std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file_);
  // A short read counts too: the division drops a partly read record, and only complete ones are
  // parsed.
  const std::size_t readable = got / kRecordSize;
  records_.clear();
  records_.reserve(readable + 1);
  index_.clear();
  index_.reserve(readable + 1);
  for (std::size_t k = 0; k < readable; ++k) {
    records_.push_back(ParseRecord(bytes.data() + k * kRecordSize));
    // try_emplace keeps an existing key, which is what makes the first record of a hash win.
    index_.try_emplace(records_.back().hash, static_cast<std::uint32_t>(k));
  }
  cutShort_ = readable < header_.count;
  if (cutShort_) {
    records_.push_back(Record{});
    index_.try_emplace(0u, static_cast<std::uint32_t>(records_.size() - 1));
  }
  return true;
}

void Archive::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  fileSize_ = 0;
  header_ = Header{};
  records_.clear();
  index_.clear();
  cutShort_ = false;
}

// The result points into `records_`, so it must not be used after Close or another Open or Attach.
// The index holds positions, not pointers, and so is unaffected when the vector grows.
const Record* Archive::Find(std::uint32_t hash) const {
  auto it = index_.find(hash);
  return it == index_.end() ? nullptr : &records_[it->second];
}

bool Archive::InFile(const Record& record) const {
  const std::uint64_t start = DataOffset(header_, record);
  // `start` is compared first so that `fileSize_ - start` cannot wrap. With a 1000-byte file, data
  // base 24 and offset 900, `start` is 972 and sizes up to 28 pass.
  return file_ && start <= fileSize_ && record.size <= fileSize_ - start;
}

bool Archive::ReadInto(const Record& record, std::uint8_t* out) {
  if (!InFile(record) || (record.size != 0 && !out)) return false;
  // An empty entry needs no seek or read, and `out` may be null for it, as the data pointer of an
  // empty vector may be.
  if (record.size == 0) return true;
  if (!SeekTo(file_, DataOffset(header_, record))) return false;
  return std::fread(out, 1, record.size, file_) == record.size;
}

bool Archive::Read(const Record& record, std::vector<std::uint8_t>& out) {
  if (!InFile(record)) return false;
  // Filled apart from `out`, so a failed read leaves the caller's vector unchanged.
  std::vector<std::uint8_t> bytes(record.size);
  if (!ReadInto(record, bytes.data())) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace gxp
