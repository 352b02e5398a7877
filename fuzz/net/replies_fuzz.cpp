// What the login, registration, hall, game and picture connections do with
// the packets a server sends, through their real receive handlers: identify
// demands, registration replies, login replies and server lists, and any
// other type. A connection that hands packets to the scripts queues each
// one but an identify demand, once and unchanged; the login and
// registration connections queue nothing.
//
// Input: packets of [connection u8][type u8 (or 0xFF and a u32)][length u8][body].
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gx_app.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "packets/protocol.h"
#include "sockwell/buffer.h"

namespace {

constexpr std::uint32_t kTypes[] = {protocol::kIdentifyDemand, protocol::kRegistrationReply, protocol::kLoginReply,
                                    protocol::kServerList,     protocol::kIdentifyRequest,   protocol::kHeartbeat};

net::CGXConnection& ConnectionAt(std::uint8_t n) {
  switch (n % 5) {
    case 0:
      return GetRegNet();
    case 1:
      return GetLoginNet();
    case 2:
      return GetHallNet();
    case 3:
      return GetGameNet();
    default:
      return GetPicNet();
  }
}

bool QueuesForScripts(std::uint8_t n) { return n % 5 >= 2; }

}  // namespace

// The application object is made by the shared fuzz start
// (test_support_fuzz_app).

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CGXApp& app = CGXApp::GetInstance();
  std::size_t at = 0;
  while (size - at >= 3) {
    const std::uint8_t connection = data[at++];
    std::uint32_t type = kTypes[data[at] % std::size(kTypes)];
    if (data[at++] == 0xFF && size - at >= 4) {
      std::memcpy(&type, data + at, 4);
      at += 4;
    }
    if (at >= size) break;
    std::size_t length = data[at++];
    if (length > size - at) length = size - at;
    const protocol::Bytes wire = protocol::Frame(type, protocol::View(data + at, length));
    at += length;

    Buffer packet = Buffer::View(wire.data(), wire.size());
    ConnectionAt(connection).OnReceive(&packet);
    // A header alone, or cut inside the header, must not be read past either.
    Buffer cut = Buffer::View(wire.data(), std::min<std::size_t>(wire.size(), 4 + length % 5));
    ConnectionAt(connection).OnReceive(&cut);

    const bool queued = QueuesForScripts(connection) && type != protocol::kIdentifyDemand;
    AppEvent event;
    if (app.TakeEvent(event) != queued) std::abort();
    if (queued) {
      if (event.source != EVENT_PACKET) std::abort();
      CGXPacket* received = net::FindPacket(event.payload);
      if (!received || received->type != type || received->data.size() != length ||
          !std::equal(received->data.begin(), received->data.end(), wire.begin() + 8))
        std::abort();
      net::DeletePacket(event.payload);
      if (app.TakeEvent(event)) std::abort();  // the cut packet is not whole
    }
  }
  return 0;
}
