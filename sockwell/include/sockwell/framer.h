// Splits a TCP byte stream into whole packets: [type u32][body length u32][body],
// little-endian. Bytes are written straight into the framer's own buffer
// (Prepare/Commit) so a received packet is handed on without another copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sockwell {

constexpr std::size_t kHeaderSize = 8;

class PacketFramer {
 public:
  explicit PacketFramer(std::uint32_t maxBody) : maxBody_(maxBody) {}

  // Room for at least `atLeast` more bytes at the end of the pending ones.
  unsigned char* Prepare(std::size_t atLeast);
  void Commit(std::size_t n) { end_ += n; }

  // Calls onPacket(packet, length) for every whole packet pending, in order,
  // while it returns true. Returns false when a header announces a body
  // above the limit: the stream cannot be trusted any more.
  bool Drain(const std::function<bool(const unsigned char*, std::size_t)>& onPacket);
  // Feeds bytes at once (tests, fuzzing); same result as Drain.
  bool Feed(const unsigned char* data, std::size_t n,
            const std::function<bool(const unsigned char*, std::size_t)>& onPacket);

  // Bytes of a packet not yet complete.
  std::size_t Pending() const { return end_ - begin_; }
  // How much the next read should ask for (what the current packet still
  // needs, at least `minRead`).
  std::size_t WantedBytes(std::size_t minRead) const;
  void Reset();

 private:
  std::uint32_t maxBody_;
  std::vector<unsigned char> buf_;
  std::size_t begin_ = 0, end_ = 0;
};

}  // namespace sockwell
