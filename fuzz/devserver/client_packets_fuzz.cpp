// Packets a client sends to the development platform, through the servers'
// real handlers: login and registration requests, identify requests,
// heartbeats, the demo hall's requests, head requests and a rule's packet
// type, on sessions of the login, registration, hall, game and picture
// servers. Bodies go through the record's dump as --dump shows them, and
// every request the platform decodes encodes back to the same request.
//
// Input: packets of [server u8][type u8 (or 0xFF and a u32)][length u16][body].
// Server bit 7: the session starts with a valid identify request.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "fuzz/work_folder.h"
#include "packet_dump.h"
#include "platform_roles.h"
#include "session.h"

namespace {

using protocol::Bytes;

constexpr std::uint32_t kTypes[] = {
    protocol::kLoginRequest,  protocol::kRegistrationRequest, protocol::kIdentifyRequest,
    protocol::kHeartbeat,     protocol::kRoomRequest,         protocol::kChat,
    protocol::kNoticeRequest, protocol::kHeadRequest,         4242};
constexpr std::int32_t kKnownSylId = 7777;

constexpr const char* kAccounts =
    "# name\tpassword\tnickname\tmoney\tlevel\tflags\n"
    "demo\tdemo123\t演示\t100\t2\n"
    "banned\tx\tb\t0\t1\tbanned\n";

constexpr const char* kRules = R"(
on[4242] = function(conn, body)
  local n = body:Read("UINT16", 0) or 0
  local text = body:Read("WCHAR", n % 64) or ""
  conn:Send(4243, 0, { { T = "UINT16", V = n }, { T = "WCHAR", L = 16, V = text } })
  if n % 7 == 0 then conn:SendAll(4244, 0, { { T = "ACHAR", L = 8, V = body:Bytes() } }) end
  if n % 11 == 0 then conn:Close() end
end
)";

protocol::IdentifyRequest KnownIdentify() {
  protocol::IdentifyRequest r;
  r.sylId = kKnownSylId;
  for (std::size_t i = 0; i < r.codeId.size(); ++i) r.codeId[i] = std::uint8_t(i * 7);
  return r;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// A text field read back after a write: the writer keeps room for the
// terminator, so a field read whole loses its last unit.
bool SameText(const std::u16string& again, const std::u16string& read, std::size_t units) {
  return read.size() <= units && again == read.substr(0, units - 1);
}

// What the platform decodes encodes back to the same request.
void CheckDecoders(const Bytes& body) {
  if (auto r = protocol::DecodeLoginRequest(body)) {
    auto again = protocol::DecodeLoginRequest(protocol::EncodeLoginRequest(*r));
    Require(again && again->kind == r->kind && SameText(again->account, r->account, 13) &&
            SameText(again->digest, r->digest, 33));
  }
  if (auto r = protocol::DecodeRegistrationRequest(body)) {
    auto again = protocol::DecodeRegistrationRequest(protocol::EncodeRegistrationRequest(*r));
    Require(again && SameText(again->cityCode, r->cityCode, 5) && SameText(again->countyCode, r->countyCode, 7) &&
            SameText(again->account, r->account, 13) && SameText(again->nickname, r->nickname, 13) &&
            again->sex == r->sex && SameText(again->digest, r->digest, 33) &&
            SameText(again->referrer, r->referrer, 13));
  }
  if (auto r = protocol::DecodeIdentifyRequest(body)) {
    auto again = protocol::DecodeIdentifyRequest(protocol::EncodeIdentifyRequest(*r));
    Require(again && again->sylId == r->sylId && again->codeId == r->codeId);
  }
  if (auto id = protocol::DecodeHeartbeat(body))
    Require(protocol::DecodeHeartbeat(protocol::EncodeHeartbeat(*id)) == id);
}

struct Platform : DevPlatformRoles {
  Platform() : DevPlatformRoles(Options()) {
    std::string error;
    if (!state.rules.Load(FuzzWorkFolder() / "rules.lua", error)) std::abort();
    const auto known = KnownIdentify();
    state.logins.Remember(known.sylId, known.codeId, "known");
  }
  static DevPlatformOptions Options() {
    std::ofstream(FuzzWorkFolder() / "accounts.txt", std::ios::binary | std::ios::trunc) << kAccounts;
    DevPlatformOptions o;
    o.accountsFile = FuzzWorkFolder() / "accounts.txt";
    // Each input starts with an empty record and no logins kept beside it.
    o.recordFile = FuzzWorkFolder() / "record.txt";
    std::ofstream(o.recordFile, std::ios::trunc);
    std::filesystem::remove(DevLogins::StateFileBeside(o.recordFile));
    o.dumpBodies = true;
    return o;
  }
  DevRole& Role(int n) {
    DevRole* roles[] = {&login, &registration, &hall, &game, &picture};
    return *roles[n % 5];
  }

  std::shared_ptr<DevSession> sessions[5];
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ofstream(FuzzWorkFolder() / "rules.lua", std::ios::binary | std::ios::trunc) << kRules;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform p;
  std::size_t at = 0;
  while (size - at >= 4) {
    const std::uint8_t server = data[at++];
    std::uint32_t type = kTypes[data[at] % std::size(kTypes)];
    if (data[at++] == 0xFF && size - at >= 4) {
      std::memcpy(&type, data + at, 4);
      at += 4;
    }
    if (size - at < 2) break;
    std::size_t length = std::size_t(data[at] | data[at + 1] << 8);
    at += 2;
    if (length > size - at) length = size - at;
    const Bytes body(data + at, data + at + length);
    at += length;

    // A closed session reads nothing more: the next packet comes on a new one.
    std::shared_ptr<DevSession>& session = p.sessions[server % 5];
    if (!session || session->Closing()) {
      asio::ip::tcp::socket socket(p.state.io);
      socket.open(asio::ip::tcp::v4());
      session = std::make_shared<DevSession>(p.state, p.Role(server), std::move(socket));
      p.state.sessions.insert(session);
      if (server & 0x80)
        session->Role().OnPacket(*session, protocol::kIdentifyRequest,
                                 protocol::EncodeIdentifyRequest(KnownIdentify()));
    }
    DumpBody(body);
    CheckDecoders(body);
    session->Role().OnPacket(*session, type, body);
    p.state.io.poll();  // the writes fail on the unconnected sockets and close them
    p.state.io.restart();
  }
  for (auto& session : p.sessions)
    if (session) session->Close();
  p.state.sessions.clear();
  return 0;
}
