#include "hostile_packets.h"

#include <algorithm>

namespace {

void PutLe(protocol::Bytes& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// `units` UTF-16 units of `text`; with `junk` the units after the
// terminator are random instead of zero (readers stop at the terminator).
void PutText(HostileRandom& r, protocol::Bytes& b, std::u16string_view text, std::size_t units, bool junk = false) {
  std::size_t at = b.size();
  b.resize(at + 2 * units, 0);
  protocol::PutFixedText(b.data() + at, units, text, r.Chance(0.8));
  if (junk && text.size() + 1 < units) r.Fill(b.data() + at + 2 * (text.size() + 1), 2 * (units - text.size() - 1));
}

std::uint16_t ListedPort(HostileRandom& r, const HostileAddresses& a) {
  const std::uint16_t ports[] = {a.hall, a.game, a.pic, a.silent, a.blackhole, 0};
  return ports[r.Between(0, std::size(ports) - 1)];
}

std::u16string ListedHost(HostileRandom& r, const HostileAddresses& a) { return r.Chance(0.9) ? a.host : u""; }

protocol::Bytes ServerList(HostileRandom& r, const HostileAddresses& a) {
  protocol::Bytes b;
  const std::size_t n = r.Between(0, 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t kinds[] = {protocol::kListedHall, protocol::kListedKept, protocol::kListedPicture, 0,
                                   std::uint16_t(r.Word())};
    PutLe(b, kinds[r.Between(0, std::size(kinds) - 1)], 2);
    PutLe(b, ListedPort(r, a), 2);
    PutText(r, b, ListedHost(r, a), 18, true);
  }
  auto rest = r.Bytes(r.Chance(0.3) ? r.Between(1, 39) : 0);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

protocol::Bytes LoginReply(HostileRandom& r) {
  protocol::Bytes b = r.Chance(0.5) ? ValidLoginReply(r) : r.Bytes(protocol::kPlayerRecordSize);
  const std::uint8_t results[] = {0, 1, 2, 3, 4, 5, 255};
  b[protocol::kResultOffset] = results[r.Between(0, std::size(results) - 1)];
  return b;
}

// An XML text in the ANSI code page: tags nested deep or not, attributes,
// random text; or bytes that are no XML at all.
std::string NoticeXml(HostileRandom& r) {
  if (r.Chance(0.2)) {
    auto junk = r.Bytes(r.Between(0, 2000));
    return std::string(junk.begin(), junk.end());
  }
  std::string xml = "<notice><title>";
  for (std::size_t i = r.Between(0, 40); i > 0; --i) xml.push_back(char(r.Between(0x20, 0xFE)));
  xml += "</title><items>";
  const std::size_t items = r.Between(0, 30);
  for (std::size_t i = 1; i <= items; ++i) {
    xml += "<item i=\"" + std::to_string(r.Chance(0.8) ? i : r.Word()) + "\">";
    for (std::size_t j = r.Between(0, 60); j > 0; --j) xml.push_back(char(r.Between(0x20, 0x7E)));
    xml += "</item>";
  }
  const std::size_t depth = r.Chance(0.1) ? r.Between(10, 3000) : 0;
  for (std::size_t i = 0; i < depth; ++i) xml += "<d>";
  for (std::size_t i = 0; i < depth; ++i) xml += "</d>";
  if (!r.Chance(0.2)) xml += "</items></notice>";
  return xml;
}

protocol::Bytes Bitmap(HostileRandom& r) {
  const bool sane = r.Chance(0.5);
  const std::int32_t w = sane ? std::int32_t(r.Between(1, 128)) : std::int32_t(r.Word() % 70000) - 1000;
  const std::int32_t h = sane ? std::int32_t(r.Between(1, 128)) : std::int32_t(r.Word() % 70000) - 1000;
  const std::uint16_t bpps[] = {1, 4, 8, 16, 24, 32, std::uint16_t(r.Word())};
  const std::uint16_t bpp = sane ? 24 : bpps[r.Between(0, std::size(bpps) - 1)];
  const std::uint32_t bytes = sane ? std::uint32_t(((std::int64_t(w) * 3 + 3) & ~3) * h) : r.Word() % 100000;
  protocol::Bytes b{'B', 'M'};
  PutLe(b, 54 + std::uint64_t(bytes), 4);
  PutLe(b, 0, 4);
  PutLe(b, sane ? 54 : r.Word(), 4);
  PutLe(b, 40, 4);
  PutLe(b, std::uint32_t(w), 4);
  PutLe(b, std::uint32_t(h), 4);
  PutLe(b, 1, 2);
  PutLe(b, bpp, 2);
  PutLe(b, sane ? 0 : r.Between(0, 6), 4);
  PutLe(b, bytes, 4);
  for (int i = 0; i < 4; ++i) PutLe(b, sane ? 0 : r.Word(), 4);
  auto pixels = r.Bytes(std::min<std::size_t>(bytes, 200000));
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

protocol::Bytes Chat(HostileRandom& r) {
  protocol::Bytes b;
  PutText(r, b, r.Text(14), 13, true);
  PutText(r, b, r.Text(70), 64, true);
  return b;
}

protocol::Bytes TypedBody(HostileRandom& r, std::uint32_t type, const HostileAddresses& a) {
  switch (type) {
    case protocol::kLoginReply:
      return LoginReply(r);
    case protocol::kServerList:
      return ServerList(r, a);
    case protocol::kIdentifyDemand:
    case protocol::kRegistrationReply: {
      const std::uint8_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255};
      protocol::Bytes b{values[r.Between(0, std::size(values) - 1)]};
      if (r.Chance(0.1)) b.clear();
      return b;
    }
    case protocol::kRoomList:
      return RoomList(r);
    case protocol::kChatBroadcast:
      return Chat(r);
    case protocol::kNotice:
      return Notice(r);
    case protocol::kHead:
      return HeadPicture(r, r.Byte());
    default:
      return {};
  }
}

}  // namespace

const char* RoleName(HostileRole role) {
  switch (role) {
    case HostileRole::Login:
      return "login";
    case HostileRole::Registration:
      return "reg";
    case HostileRole::Hall:
      return "hall";
    case HostileRole::Game:
      return "game";
    case HostileRole::Picture:
      return "pic";
  }
  return "?";
}

std::size_t RandomBodyLength(HostileRandom& r, std::size_t cap) {
  static const double weights[] = {10, 25, 35, 20, 6, 0.4, 0.15};
  std::size_t n = 0;
  switch (r.Pick(weights)) {
    case 0:
      n = 0;
      break;
    case 1:
      n = r.Between(1, 16);
      break;
    case 2:
      n = r.Between(17, 400);
      break;
    case 3:
      n = r.Between(401, std::uint64_t{64} * 1024);
      break;
    case 4:
      n = r.Between(std::uint64_t{64} * 1024 + 1, std::uint64_t{1024} * 1024);
      break;
    case 5:
      n = r.Between(1024 * 1024 + 1, kHostileMaxBody);
      break;
    default:
      n = kHostileMaxBody;
      break;
  }
  return std::min(n, cap);
}

protocol::Bytes RandomBody(HostileRandom& r, std::uint32_t type, const HostileAddresses& a, std::size_t cap) {
  // A server list is always laid out and only ever cut: its hosts are
  // loopback, never random bytes the client would look up as a name.
  if (type == protocol::kServerList) {
    protocol::Bytes b = ServerList(r, a);
    if (r.Chance(0.15)) b.resize(std::size_t(r.Between(0, b.size())));
    if (b.size() > cap) b.resize(cap);
    return b;
  }
  const bool typed = r.Chance(0.6);
  protocol::Bytes b = typed ? TypedBody(r, type, a) : protocol::Bytes{};
  if (!typed || b.empty() || r.Chance(0.15)) {
    const std::size_t n = RandomBodyLength(r, cap);
    const std::size_t had = b.size();
    b.resize(n);
    if (n > had) r.Fill(b.data() + had, n - had);
  }
  if (b.size() > cap) b.resize(cap);
  return b;
}

std::uint32_t RandomType(HostileRandom& r, HostileRole role) {
  static const double weights[] = {50, 10, 20, 10, 10};
  switch (r.Pick(weights)) {
    case 0:
      return FloodType(r, role);
    case 1: {
      const std::uint32_t all[] = {
          protocol::kLoginReply, protocol::kServerList,    protocol::kIdentifyDemand, protocol::kRegistrationReply,
          protocol::kRoomList,   protocol::kChatBroadcast, protocol::kNotice,         protocol::kHead,
          protocol::kHeartbeat};
      return all[r.Between(0, std::size(all) - 1)];
    }
    case 2:
      return std::uint32_t(r.Between(0, 2000));
    case 3: {
      const std::uint32_t extremes[] = {0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
      return extremes[r.Between(0, std::size(extremes) - 1)];
    }
    default:
      return r.Word();
  }
}

std::uint32_t FloodType(HostileRandom& r, HostileRole role) {
  switch (role) {
    case HostileRole::Login: {
      // No server list here: a flood of those logs the client in.
      const std::uint32_t t[] = {protocol::kLoginReply, protocol::kIdentifyDemand, 7};
      return t[r.Between(0, std::size(t) - 1)];
    }
    case HostileRole::Registration: {
      const std::uint32_t t[] = {protocol::kRegistrationReply, protocol::kIdentifyDemand, 514};
      return t[r.Between(0, std::size(t) - 1)];
    }
    case HostileRole::Hall: {
      const std::uint32_t t[] = {protocol::kChatBroadcast, protocol::kRoomList, protocol::kNotice,
                                 protocol::kIdentifyDemand, 1007};
      return t[r.Between(0, std::size(t) - 1)];
    }
    case HostileRole::Picture: {
      const std::uint32_t t[] = {protocol::kHead, protocol::kIdentifyDemand, 1103};
      return t[r.Between(0, std::size(t) - 1)];
    }
    case HostileRole::Game:
      break;
  }
  const std::uint32_t t[] = {protocol::kIdentifyDemand, 2001, 2002};
  return t[r.Between(0, std::size(t) - 1)];
}

protocol::Bytes LargestBody(HostileRandom& r, std::uint32_t type, const HostileAddresses& a) {
  if (type != protocol::kServerList) return r.Bytes(kHostileMaxBody);
  // Whole entries of one random list, over and over.
  protocol::Bytes entries;
  while (entries.size() < protocol::kServerEntrySize) entries = ServerList(r, a);
  entries.resize(entries.size() / protocol::kServerEntrySize * protocol::kServerEntrySize);
  protocol::Bytes b;
  b.reserve(kHostileMaxBody);
  while (b.size() + entries.size() <= kHostileMaxBody) b.insert(b.end(), entries.begin(), entries.end());
  b.resize(kHostileMaxBody, 0);
  return b;
}

protocol::Bytes ValidLoginReply(HostileRandom& r) {
  protocol::Bytes b;
  const std::uint16_t time[] = {2024, 5, 3, 15, 12, 30, 45, 0};
  for (std::uint16_t v : time) PutLe(b, r.Chance(0.9) ? v : r.Word(), 2);
  b.push_back(protocol::kLoginOk);
  PutLe(b, r.Chance(0.8) ? r.Between(1, 1000000) : r.Word(), 4);          // SYLID
  for (int i = 0; i < 3; ++i) b.push_back(r.Byte());                      // Sex Type Level
  PutLe(b, r.Word(), 4);                                                  // Money
  PutLe(b, r.Word(), 4);                                                  // Charm
  PutText(r, b, r.Text(13), 13, true);                                    // SYLName
  PutText(r, b, r.Text(13), 13, true);                                    // NickName
  PutText(r, b, r.Text(7), 7, true);                                      // District
  PutText(r, b, r.Text(21), 21, true);                                    // Description
  PutText(r, b, r.Text(33), 33, true);                                    // CodeID
  for (int i = 0; i < 3; ++i) PutLe(b, r.Word(), 4);                      // OnLinTime RisLevTime BCondition
  b.push_back(r.Chance(0.8) ? std::uint8_t(r.Between(1, 8)) : r.Byte());  // Head
  for (int i = 0; i < 5; ++i) PutLe(b, r.Word(), 4);                      // SMoney Gold Coin SGold SCoin
  for (int i = 0; i < 5; ++i) b.push_back(r.Byte());                      // SHead Board Chat Join DesType
  PutLe(b, r.Word(), 4);                                                  // GameTime
  PutText(r, b, r.Text(7), 7, true);                                      // Code
  b.push_back(r.Byte());                                                  // IPLimit
  PutLe(b, r.Word(), 4);
  PutLe(b, r.Word(), 4);
  b.resize(protocol::kPlayerRecordSize, 0);
  return b;
}

protocol::Bytes ValidServerList(HostileRandom& r, const HostileAddresses& a) {
  auto port = [&](std::uint16_t own) {
    static const double weights[] = {85, 5, 5, 5};
    const std::uint16_t ports[] = {own, a.silent, a.blackhole, 0};
    return ports[r.Pick(weights)];
  };
  std::vector<protocol::ServerEntry> entries{{protocol::kListedHall, port(a.hall), a.host},
                                             {protocol::kListedKept, a.game, a.host},
                                             {protocol::kListedPicture, port(a.pic), a.host}};
  if (r.Chance(0.3)) entries.push_back({std::uint16_t(r.Between(8, 65535)), std::uint16_t(r.Word()), a.host});
  std::shuffle(entries.begin(), entries.end(), std::mt19937(r.Word()));
  return protocol::EncodeServerList(entries);
}

protocol::Bytes RoomList(HostileRandom& r) {
  protocol::Bytes b;
  const std::size_t rooms = r.Between(0, 24);
  PutLe(b, r.Chance(0.7) ? rooms : r.Between(0, 65535), 2);
  for (std::size_t i = 0; i < rooms; ++i) {
    PutLe(b, r.Word(), 4);
    PutLe(b, r.Between(0, 65535), 2);
    PutText(r, b, r.Text(17), 16, true);
  }
  return b;
}

protocol::Bytes Notice(HostileRandom& r) {
  std::string xml = NoticeXml(r);
  if (xml.size() > 65535) xml.resize(65535);
  const std::uint64_t length = r.Chance(0.8) ? xml.size() : r.Between(0, 65535);
  // Sized once and filled in place: GCC 12 at -O2 takes an insert after
  // the two length bytes for a copy out of bounds (a false -Warray-bounds).
  protocol::Bytes b(2 + xml.size());
  b[0] = std::uint8_t(length);
  b[1] = std::uint8_t(length >> 8);
  std::copy(xml.begin(), xml.end(), b.begin() + 2);
  return b;
}

protocol::Bytes HeadPicture(HostileRandom& r, std::uint8_t head) {
  protocol::Bytes picture = Bitmap(r);
  protocol::Bytes b{head};
  PutLe(b, r.Chance(0.8) ? picture.size() : r.Word(), 4);
  b.insert(b.end(), picture.begin(), picture.end());
  return b;
}
