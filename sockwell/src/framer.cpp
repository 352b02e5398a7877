#include "sockwell/framer.h"

#include <algorithm>
#include <cstring>

namespace sockwell {
namespace {
// A buffer this many times larger than what is needed (after a big packet,
// or once a busy stream has calmed down) is given back.
constexpr std::size_t kShrinkFactor = 4;
}  // namespace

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
  if (buf_.size() > kShrinkFactor * std::max(need, kMinBatch)) {
    std::vector<unsigned char> smaller(need);
    if (pending) std::memcpy(smaller.data(), buf_.data() + begin_, pending);
    buf_.swap(smaller);
    begin_ = 0;
    end_ = pending;
  } else if (buf_.size() - end_ < atLeast) {
    if (begin_ > 0) {  // what is not handed on yet moves to the front
      std::memmove(buf_.data(), buf_.data() + begin_, pending);
      begin_ = 0;
      end_ = pending;
    }
    if (buf_.size() - end_ < atLeast) buf_.resize(std::max(need, buf_.size() * 2));
  }
  return buf_.data() + end_;
}

void PacketFramer::Reset() {
  begin_ = end_ = 0;
  offered_ = 0;
  batch_ = kMinBatch;
  if (buf_.size() > kMinBatch) std::vector<unsigned char>().swap(buf_);
}

}  // namespace sockwell
