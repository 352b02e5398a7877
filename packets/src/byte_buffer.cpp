/*
 * Moves integers, floats and texts in and out of the byte body. Numeric and wide-text writes are
 * first laid out as little-endian bytes, and every write ends in Put, which alone checks the size
 * limit, grows the body and advances writePos. Reads check the remaining bytes before they copy,
 * and move readPos only on success, so a failed read can be retried or replaced by another.
 */
#include "packets/byte_buffer.h"

#include <algorithm>
#include <cstring>

namespace {
// Shifting out bytes gives the same layout on any host: 0x0102 becomes 02 01.
template <class T>
bool PutLittle(CByteBuffer& b, T v) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = std::uint8_t(std::uint64_t(v) >> (8 * i));
  return b.Put(bytes, sizeof(T));
}
template <class T>
std::optional<T> GetLittle(CByteBuffer& b) {
  std::uint8_t bytes[sizeof(T)];
  if (!b.Get(bytes, sizeof(T))) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(bytes[i]) << (8 * i);
  return static_cast<T>(v);
}
}  // namespace

// Writing inside the existing body overwrites it without shortening it. With 4 bytes held and
// writePos at 6, a 2-byte write grows the body to 8 and leaves bytes 4 and 5 zero.
bool CByteBuffer::Put(const void* bytes, std::size_t n) {
  std::uint64_t end = std::uint64_t(writePos) + n;
  if (end > kMaxSize) return false;
  if (data.size() < end) data.resize(static_cast<std::size_t>(end));
  if (n) std::memcpy(data.data() + writePos, bytes, n);
  writePos = static_cast<std::uint32_t>(end);
  return true;
}

bool CByteBuffer::PutU16(std::uint16_t v) { return PutLittle(*this, v); }
bool CByteBuffer::PutU32(std::uint32_t v) { return PutLittle(*this, v); }
bool CByteBuffer::PutU64(std::uint64_t v) { return PutLittle(*this, v); }

// The bit pattern is copied, not the value converted, so GetFloat restores exactly the same bits.
bool CByteBuffer::PutFloat(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return PutU32(bits);
}

bool CByteBuffer::PutDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return PutU64(bits);
}

bool CByteBuffer::PutWords(const std::uint16_t* words, std::size_t count) {
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[2 * i] = std::uint8_t(words[i]);
    bytes[2 * i + 1] = std::uint8_t(words[i] >> 8);
  }
  return Put(bytes.data(), bytes.size());
}

bool CByteBuffer::PutText(std::string_view text, std::size_t n) {
  if (n + 1 > kMaxSize) return false;
  std::vector<std::uint8_t> field(n + 1, 0);
  std::memcpy(field.data(), text.data(), std::min(n, text.size()));
  return Put(field.data(), field.size());
}

bool CByteBuffer::PutWideText(std::u16string_view text, std::size_t n) {
  // The limit is halved because each unit takes two bytes.
  if (n + 1 > kMaxSize / 2) return false;
  std::vector<std::uint16_t> field(n + 1, 0);
  std::copy_n(text.begin(), std::min(n, text.size()), field.begin());
  return PutWords(field.data(), field.size());
}

bool CByteBuffer::Get(void* out, std::size_t n) {
  // The position is compared first: readPos is public and may lie past the end, where the
  // subtraction would wrap to a huge count.
  if (readPos > data.size() || data.size() - readPos < n) return false;
  if (n) std::memcpy(out, data.data() + readPos, n);
  readPos += static_cast<std::uint32_t>(n);
  return true;
}

std::optional<std::uint8_t> CByteBuffer::GetU8() { return GetLittle<std::uint8_t>(*this); }
std::optional<std::uint16_t> CByteBuffer::GetU16() { return GetLittle<std::uint16_t>(*this); }
std::optional<std::uint32_t> CByteBuffer::GetU32() { return GetLittle<std::uint32_t>(*this); }

std::optional<float> CByteBuffer::GetFloat() {
  auto bits = GetU32();
  if (!bits) return std::nullopt;
  float v;
  std::memcpy(&v, &*bits, 4);
  return v;
}

std::optional<double> CByteBuffer::GetDouble() {
  auto bits = GetLittle<std::uint64_t>(*this);
  if (!bits) return std::nullopt;
  double v;
  std::memcpy(&v, &*bits, 8);
  return v;
}

std::optional<std::vector<std::uint16_t>> CByteBuffer::GetWords(std::size_t count) {
  // Dividing the bytes left, rather than doubling count, keeps a huge count from overflowing the
  // check. With 5 bytes left, two words can be read but not three.
  if (readPos > data.size() || (data.size() - readPos) / 2 < count) return std::nullopt;
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i)
    words[i] = std::uint16_t(data[readPos + 2 * i] | data[readPos + 2 * i + 1] << 8);
  readPos += static_cast<std::uint32_t>(count * 2);
  return words;
}

std::optional<std::string> CByteBuffer::GetBytes(std::size_t n) {
  if (readPos > data.size() || data.size() - readPos < n) return std::nullopt;
  std::string s(reinterpret_cast<const char*>(data.data()) + readPos, n);
  readPos += static_cast<std::uint32_t>(n);
  return s;
}

void CByteBuffer::Clear() {
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<std::uint8_t>().swap(data);
  readPos = writePos = 0;
}
