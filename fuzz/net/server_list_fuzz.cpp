// The server list reader on arbitrary bodies, through the real handler.
#include <cstdint>
#include <vector>

#include "net/app_network.h"
#include "packets/protocol.h"
#include "sockwell/buffer.h"

// The application object the handlers use is made by the shared fuzz
// start (test_support_fuzz_app).

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  protocol::Bytes wire = protocol::Frame(protocol::kServerList, protocol::View(data, size));
  Buffer packet = Buffer::View(wire.data(), wire.size());
  HandleServerList(&packet);
  if (protocol::DecodeServerList(protocol::View(data, size)).size() != size / protocol::kServerEntrySize)
    __builtin_trap();
  return 0;
}
