// The login reply reader on arbitrary bodies, through the real handler.
#include <cstdint>
#include <vector>

#include "net/app_network.h"
#include "sockwell/buffer.h"

// The application object the handlers use is made by the shared fuzz
// start (test_support_fuzz_app).

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> wire = {
      3, 0, 0, 0, std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16), std::uint8_t(size >> 24)};
  wire.insert(wire.end(), data, data + size);
  Buffer packet = Buffer::View(wire.data(), wire.size());
  HandleLoginReply(&packet);
  // A header claiming more than the bytes that follow must not be read past.
  if (size >= 4) {
    Buffer cut = Buffer::View(wire.data(), wire.size() - 4);
    HandleLoginReply(&cut);
  }
  return 0;
}
