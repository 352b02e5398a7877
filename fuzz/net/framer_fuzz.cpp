// The stream framer fed random bytes in random chunks, through Feed or the
// socket's ReadRoom/Commit path, with drains that sometimes stop early (as a
// pause does): every packet handed on is whole and consistent with its
// header, nothing is lost or invented, and memory stays within the body limit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "sockwell/framer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  constexpr std::uint32_t kLimit = 4096;
  sockwell::PacketFramer framer(kLimit);
  std::size_t step = data[0] % 64 + 1;
  bool throughReadRoom = data[1] & 1;
  unsigned stopEvery = data[1] >> 1;  // 0: never stop a drain early
  data += 2;
  size -= 2;
  std::size_t delivered = 0;
  unsigned handed = 0;
  auto check = [&](const unsigned char* p, std::size_t len) {
    std::uint32_t body;
    std::memcpy(&body, p + 4, 4);
    if (len != 8 + std::size_t(body) || body > kLimit) std::abort();
    if (std::memcmp(p, data + delivered, len) != 0) std::abort();  // in order, unchanged
    delivered += len;
    return stopEvery == 0 || ++handed % stopEvery != 0;
  };
  bool sound = true;
  for (std::size_t at = 0; at < size && sound;) {
    std::size_t n = step < size - at ? step : size - at;
    if (throughReadRoom) {
      std::span<unsigned char> room = framer.ReadRoom();
      if (room.size() < 8) std::abort();
      if (n > room.size()) n = room.size();
      std::memcpy(room.data(), data + at, n);
      framer.Commit(n);
      sound = framer.Drain(check);
    } else {
      sound = framer.Feed(data + at, n, check);
    }
    at += n;
    if (framer.Capacity() > 4 * (sockwell::PacketFramer::kMaxBatch + kLimit + 8)) std::abort();
  }
  while (sound) {  // what stopped drains left behind
    std::size_t before = delivered;
    sound = framer.Drain(check);
    if (delivered == before) break;
  }
  if (sound && delivered + framer.Pending() != size) std::abort();
  return 0;
}
