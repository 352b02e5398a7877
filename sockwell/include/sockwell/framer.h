// Splits a TCP byte stream into whole packets: [type u32][body length u32][body],
// little-endian. Bytes are read straight into the framer's own buffer
// (ReadRoom/Commit) and each packet is handed on in place, without another
// copy or an allocation per packet.
//
// Reads are batched: the room offered for the next read grows while reads
// fill it (a busy stream is taken in few large reads) and shrinks again when
// they take much less (a quiet connection gives the memory back).
//
// A large packet is gathered at the front of the buffer, which grows at most
// to the packet's size, and may be taken whole by the one it is handed to
// (TakeHanded): its bytes then change owner instead of being copied.
//
// The bytes all framers hold together are counted (HeldBytes), so that one
// budget can cover them with what their users keep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace sockwell {

constexpr std::size_t kHeaderSize = 8;

class PacketFramer {
 public:
  // Batch sizes of one read (the room offered is at least what the packet in
  // progress still needs, up to kMaxAsk).
  static constexpr std::size_t kMinBatch = std::size_t{64} * 1024;
  static constexpr std::size_t kMaxBatch = std::size_t{1024} * 1024;
  // A read never asks for more than this beyond the batch, so a header
  // announcing a big body does not allocate it before the bytes arrive.
  static constexpr std::size_t kMaxAsk = std::size_t{1024} * 1024;

  // Packets at least this large may be taken by the one they are handed to.
  static constexpr std::size_t kTakeAtLeast = std::size_t{256} * 1024;

  explicit PacketFramer(std::uint32_t maxBody) : maxBody_(maxBody) {}
  ~PacketFramer();
  PacketFramer(const PacketFramer&) = delete;
  PacketFramer& operator=(const PacketFramer&) = delete;

  // Where the next read goes and how much it may take.
  std::span<unsigned char> ReadRoom();
  // n bytes were read into ReadRoom().
  void Commit(std::size_t n);

  // Room for at least `atLeast` more bytes at the end of the pending ones.
  unsigned char* Prepare(std::size_t atLeast);

  // Calls onPacket(packet, length) for every whole packet pending, in order;
  // onPacket returning false stops after that packet (the rest stays
  // pending for the next Drain). Returns false when a header announces a
  // body above the limit: the stream cannot be trusted any more.
  template <class OnPacket>
  bool Drain(OnPacket&& onPacket);
  // Feeds bytes at once (tests, fuzzing); same result as Drain.
  template <class OnPacket>
  bool Feed(const unsigned char* data, std::size_t n, OnPacket&& onPacket);

  // During onPacket: the packet's bytes (header and body) for the caller to
  // keep, when it is large and sits at the front of the buffer; empty
  // otherwise (the caller copies). The framer goes on with a buffer of its own.
  std::vector<unsigned char> TakeHanded();
  // Gives back memory beyond what the pending bytes need (a connection
  // that stops reading for a while).
  void Trim();
  // Bytes held by all framers of the process.
  static std::size_t HeldBytes();

  // Bytes not handed on yet (the packet in progress, or whole packets left
  // by a Drain that was stopped).
  std::size_t Pending() const { return end_ - begin_; }
  // Memory the framer holds for bytes.
  std::size_t Capacity() const { return buf_.size(); }
  // The current batch size.
  std::size_t Batch() const { return batch_; }
  void Reset();

 private:
  static std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  // What the packet in progress still needs, up to kMaxAsk.
  std::size_t StillNeeded() const;
  // Header and body of the packet in progress (0 before its header is in).
  std::size_t InProgressWhole() const;
  // Replaces the buffer, keeping the count of held bytes.
  void Adopt(std::vector<unsigned char> buffer);
  void Resize(std::size_t size);

  std::uint32_t maxBody_;
  std::vector<unsigned char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t batch_ = kMinBatch;
  std::size_t offered_ = 0;  // size of the last ReadRoom
  // The packet being handed on: where it starts and its length.
  std::size_t handedAt_ = 0, handedLength_ = 0;
};

template <class OnPacket>
bool PacketFramer::Drain(OnPacket&& onPacket) {
  while (end_ - begin_ >= kHeaderSize) {
    const unsigned char* packet = buf_.data() + begin_;
    std::uint32_t body = Le32(packet + 4);
    if (body > maxBody_) return false;
    std::size_t whole = kHeaderSize + body;
    if (end_ - begin_ < whole) break;
    handedAt_ = begin_;
    handedLength_ = whole;
    begin_ += whole;
    const bool more = onPacket(packet, whole);
    handedLength_ = 0;
    if (!more) break;
  }
  return true;
}

template <class OnPacket>
bool PacketFramer::Feed(const unsigned char* data, std::size_t n, OnPacket&& onPacket) {
  if (n > 0) {
    std::memcpy(Prepare(n), data, n);
    end_ += n;
  }
  return Drain(onPacket);
}

}  // namespace sockwell
