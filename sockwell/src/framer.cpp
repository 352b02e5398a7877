#include "sockwell/framer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sockwell {
namespace {
// A buffer this many times larger than what is needed (after a big packet,
// or once a busy stream has calmed down) is given back.
constexpr std::size_t kShrinkFactor = 4;

std::atomic<std::size_t> g_heldBytes{0};
}  // namespace

PacketFramer::~PacketFramer() { g_heldBytes -= buf_.size(); }

std::size_t PacketFramer::HeldBytes() { return g_heldBytes.load(std::memory_order_relaxed); }

void PacketFramer::Adopt(std::vector<unsigned char> buffer) {
  g_heldBytes += buffer.size();
  g_heldBytes -= buf_.size();
  buf_ = std::move(buffer);
}

void PacketFramer::Resize(std::size_t size) {
  g_heldBytes += size;
  g_heldBytes -= buf_.size();
  buf_.resize(size);
}

std::size_t PacketFramer::InProgressWhole() const {
  if (end_ - begin_ < kHeaderSize) return 0;
  return kHeaderSize + std::size_t(Le32(buf_.data() + begin_ + 4));
}

std::vector<unsigned char> PacketFramer::TakeHanded() {
  if (handedLength_ < kTakeAtLeast || handedAt_ != 0) return {};
  // What follows the packet stays here, in a buffer of its own.
  std::vector<unsigned char> rest(buf_.begin() + std::ptrdiff_t(begin_), buf_.begin() + std::ptrdiff_t(end_));
  std::vector<unsigned char> packet = std::move(buf_);
  g_heldBytes -= packet.size();
  buf_.clear();
  Adopt(std::move(rest));
  begin_ = 0;
  end_ = buf_.size();
  packet.resize(handedLength_);
  handedLength_ = 0;
  return packet;
}

void PacketFramer::Trim() {
  std::size_t pending = end_ - begin_;
  if (buf_.size() <= kShrinkFactor * std::max(pending, kMinBatch)) return;
  std::vector<unsigned char> smaller(pending);
  if (pending) std::memcpy(smaller.data(), buf_.data() + begin_, pending);
  Adopt(std::move(smaller));
  begin_ = 0;
  end_ = pending;
}

std::size_t PacketFramer::StillNeeded() const {
  std::size_t pending = end_ - begin_;
  if (pending < kHeaderSize) return kHeaderSize - pending;
  std::uint64_t whole = kHeaderSize + std::uint64_t(Le32(buf_.data() + begin_ + 4));
  if (whole <= pending) return 0;
  return std::size_t(std::min<std::uint64_t>(whole - pending, kMaxAsk));
}

std::span<unsigned char> PacketFramer::ReadRoom() {
  unsigned char* into = Prepare(std::max(batch_, StillNeeded()));
  offered_ = buf_.size() - end_;  // all the room there is: it costs nothing more
  return {into, offered_};
}

void PacketFramer::Commit(std::size_t n) {
  n = std::min(n, buf_.size() - end_);
  end_ += n;
  if (offered_ == 0) return;
  offered_ = 0;
  if (n >= batch_)
    batch_ = std::min(batch_ * 2, kMaxBatch);  // the stream had more: ask for more
  else if (n < batch_ / 4)
    batch_ = std::max(batch_ / 2, kMinBatch);
}

unsigned char* PacketFramer::Prepare(std::size_t atLeast) {
  std::size_t pending = end_ - begin_;
  if (pending == 0) begin_ = end_ = 0;
  std::size_t need = pending + atLeast;
  const std::size_t whole = InProgressWhole();
  if (buf_.size() > kShrinkFactor * std::max({need, whole, kMinBatch})) {
    std::vector<unsigned char> smaller(need);
    if (pending) std::memcpy(smaller.data(), buf_.data() + begin_, pending);
    Adopt(std::move(smaller));
    begin_ = 0;
    end_ = pending;
  } else if (buf_.size() - end_ < atLeast || (begin_ > 0 && whole >= kTakeAtLeast)) {
    if (begin_ > 0) {  // what is not handed on yet moves to the front (a large packet: to be taken)
      std::memmove(buf_.data(), buf_.data() + begin_, pending);
      begin_ = 0;
      end_ = pending;
    }
    // Doubling, but never beyond the packet in progress: a large packet
    // gets a buffer of its own size, not twice that.
    if (buf_.size() - end_ < atLeast) Resize(std::max(need, std::min(buf_.size() * 2, std::max(need, whole))));
  }
  return buf_.data() + end_;
}

void PacketFramer::Reset() {
  begin_ = end_ = 0;
  offered_ = 0;
  batch_ = kMinBatch;
  if (buf_.size() > kMinBatch) Adopt({});
}

}  // namespace sockwell
