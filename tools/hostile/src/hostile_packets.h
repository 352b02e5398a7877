// Packets of the hostile platform: random ones of every type a connection
// carries (bodies random bytes, or laid out as the type's body with random
// counts, lengths and texts), and the valid login reply and server list
// that let a client through.
#pragma once
#include <cstdint>
#include <string>

#include "hostile_random.h"
#include "packets/protocol.h"

enum class HostileRole { Login, Registration, Hall, Game, Picture };
const char* RoleName(HostileRole role);

// The largest body the client takes; one byte more and it must drop the
// connection.
constexpr std::uint32_t kHostileMaxBody = 16u * 1024 * 1024;

// Where a server list may send the client: only this platform's own ports
// on loopback (or port 0, which refuses), so nothing outside is ever asked.
struct HostileAddresses {
  std::u16string host = u"127.0.0.1";
  std::uint16_t hall = 0, game = 0, pic = 0;
  std::uint16_t silent = 0;     // listens, never accepts
  std::uint16_t blackhole = 0;  // its listen backlog is full: connections never complete
};

// A body length: mostly small, sometimes up to the largest body the client
// takes, that largest exactly now and then. `cap` bounds it (floods).
std::size_t RandomBodyLength(HostileRandom& r, std::size_t cap = kHostileMaxBody);
// A body for `type`: laid out as the type's body (random fields) most of
// the time, random bytes otherwise; then cut or padded to a random length
// now and then. `cap` bounds the length.
protocol::Bytes RandomBody(HostileRandom& r, std::uint32_t type, const HostileAddresses& a,
                           std::size_t cap = kHostileMaxBody);
// A body of exactly the largest length (a server list: loopback entries).
protocol::Bytes LargestBody(HostileRandom& r, std::uint32_t type, const HostileAddresses& a);
// A packet type a server in `role` might send: its own reply types, the
// others', small numbers, the extremes and anything at all.
std::uint32_t RandomType(HostileRandom& r, HostileRole role);
// The reply types of a role's flood.
std::uint32_t FloodType(HostileRandom& r, HostileRole role);

// A successful login reply body: result 1, the other fields random.
protocol::Bytes ValidLoginReply(HostileRandom& r);
// A server list naming a hall and a picture server: this platform's own
// most of the time, now and then a silent, full or refusing port.
protocol::Bytes ValidServerList(HostileRandom& r, const HostileAddresses& a);
// The demo hall's answers to its requests, with random contents.
protocol::Bytes RoomList(HostileRandom& r);
protocol::Bytes Notice(HostileRandom& r);
protocol::Bytes HeadPicture(HostileRandom& r, std::uint8_t head);
