// The stream framer fed random bytes in random chunks: every packet handed on
// is whole and consistent with its header, nothing is lost or invented, and
// memory stays within the body limit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sockwell/framer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  constexpr std::uint32_t kLimit = 4096;
  sockwell::PacketFramer framer(kLimit);
  std::size_t step = data[0] % 64 + 1;
  data += 1;
  size -= 1;
  std::size_t delivered = 0;
  bool sound = true;
  for (std::size_t at = 0; at < size && sound; at += step) {
    std::size_t n = step < size - at ? step : size - at;
    sound = framer.Feed(data + at, n, [&](const unsigned char* p, std::size_t len) {
      std::uint32_t body;
      std::memcpy(&body, p + 4, 4);
      if (len != 8 + std::size_t(body) || body > kLimit) std::abort();
      if (std::memcmp(p, data + delivered, len) != 0) std::abort();  // in order, unchanged
      delivered += len;
      return true;
    });
  }
  if (sound && delivered + framer.Pending() != size) std::abort();
  return 0;
}
