#include "sockwell/framer.h"

#include <algorithm>
#include <cstring>

namespace sockwell {
namespace {
// A read never asks for more than this at once, so a header announcing a big
// body does not allocate it before the bytes arrive.
constexpr std::size_t kMaxAsk = 1024 * 1024;
// An idle framer that grew beyond this gives the memory back.
constexpr std::size_t kShrinkAbove = 1024 * 1024;
constexpr std::size_t kIdleSize = 64 * 1024;

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
}  // namespace

unsigned char* PacketFramer::Prepare(std::size_t atLeast) {
  if (begin_ == end_) {
    begin_ = end_ = 0;
    if (buf_.size() > kShrinkAbove) std::vector<unsigned char>(kIdleSize).swap(buf_);
  }
  if (buf_.size() - end_ < atLeast) {
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buf_.size() - end_ < atLeast) buf_.resize(std::max(end_ + atLeast, buf_.size() * 2));
  }
  return buf_.data() + end_;
}

std::size_t PacketFramer::WantedBytes(std::size_t minRead) const {
  std::size_t pending = end_ - begin_;
  if (pending < kHeaderSize) return std::max(minRead, kHeaderSize - pending);
  std::uint64_t whole = kHeaderSize + std::uint64_t(Le32(buf_.data() + begin_ + 4));
  if (whole <= pending) return minRead;
  return std::max<std::size_t>(minRead, std::min<std::uint64_t>(whole - pending, kMaxAsk));
}

bool PacketFramer::Drain(const std::function<bool(const unsigned char*, std::size_t)>& onPacket) {
  while (end_ - begin_ >= kHeaderSize) {
    std::uint32_t body = Le32(buf_.data() + begin_ + 4);
    if (body > maxBody_) return false;
    std::size_t whole = kHeaderSize + body;
    if (end_ - begin_ < whole) break;
    const unsigned char* packet = buf_.data() + begin_;
    begin_ += whole;
    if (!onPacket(packet, whole)) break;
  }
  return true;
}

bool PacketFramer::Feed(const unsigned char* data, std::size_t n,
                        const std::function<bool(const unsigned char*, std::size_t)>& onPacket) {
  if (n > 0) {
    std::memcpy(Prepare(n), data, n);
    Commit(n);
  }
  return Drain(onPacket);
}

void PacketFramer::Reset() {
  begin_ = end_ = 0;
  if (buf_.size() > kShrinkAbove) std::vector<unsigned char>().swap(buf_);
}

}  // namespace sockwell
