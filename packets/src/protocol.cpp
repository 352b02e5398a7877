/*
 * Converts between structs and little-endian packet bodies with fixed field offsets. Encoders
 * allocate the body at its final size and then fill in the fields; decoders check the size before
 * reading a field, and ignore bytes beyond the layout. Text fields pass through PutFixedText and
 * FixedText, numbers through PutLe and Le. Frame puts the header in front of a finished body,
 * while ParseHeader and BodyOf take a wire packet apart.
 */
#include "packets/protocol.h"

#include <algorithm>
#include <cstring>

namespace protocol {
namespace {

// Writes the low `bytes` bytes of v and drops the rest: 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
// `bytes` may be at most 4, since the result has 32 bits. Reading bytewise lets fields sit at odd
// offsets.
std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return v;
}

// Field layouts: offset and units of each text field.
struct TextField {
  std::size_t offset, units;
};
// Offsets count bytes and units take two each: the account ends at 1 + 26 = 27, the digest at 27 +
// 66 = 93, the body size.
constexpr TextField kLoginAccount{1, 13}, kLoginDigest{27, 33};
// The nickname ends at 50 + 26 = 76, where the one-byte sex sits, so the digest starts at 77. The
// referrer ends at 143 + 26 = 169, the body size.
constexpr TextField kRegCity{0, 5}, kRegCounty{10, 7}, kRegAccount{24, 13}, kRegNick{50, 13}, kRegDigest{77, 33},
    kRegReferrer{143, 13};
constexpr std::size_t kRegSexOffset = 76;
constexpr std::size_t kHostUnits = 18;

// Neither helper checks bounds, so the body must already have its full size.
void Put(Bytes& body, TextField f, std::u16string_view text) { PutFixedText(body.data() + f.offset, f.units, text); }
std::u16string Get(View body, TextField f) { return FixedText(body.data() + f.offset, f.units); }

}  // namespace

void PutFixedText(std::uint8_t* field, std::size_t units, std::u16string_view text, bool terminated) {
  // Testing units keeps units - 1 from wrapping for an empty field. A terminated field of 13 units
  // holds 12 units of text.
  std::size_t room = terminated && units ? units - 1 : units;
  std::size_t n = std::min(room, text.size());
  std::memset(field, 0, units * 2);
  for (std::size_t i = 0; i < n; ++i) PutLe(field + 2 * i, text[i], 2);
}

std::u16string FixedText(const std::uint8_t* field, std::size_t units) {
  std::u16string s;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(Le(field + 2 * i, 2));
    // A field without a zero unit gives all its units, so an unterminated host is read whole.
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

Bytes Frame(std::uint32_t type, View body) {
  Bytes out(8 + body.size());
  PutLe(out.data(), type, 4);
  PutLe(out.data() + 4, body.size(), 4);
  std::copy(body.begin(), body.end(), out.begin() + 8);
  return out;
}

std::optional<Header> ParseHeader(View wire) {
  if (wire.size() < 8) return std::nullopt;
  return Header{Le(wire.data(), 4), Le(wire.data() + 4, 4)};
}

View BodyOf(View wire) {
  auto h = ParseHeader(wire);
  if (!h) return {};
  // The result points into `wire` and is valid only as long as those bytes are. A 20-byte packet
  // announcing 100 bytes gives the 12 present.
  return wire.subspan(8, std::min<std::size_t>(h->length, wire.size() - 8));
}

Bytes EncodeLoginRequest(const LoginRequest& r) {
  Bytes body(kLoginRequestSize, 0);
  body[0] = r.kind;
  Put(body, kLoginAccount, r.account);
  Put(body, kLoginDigest, r.digest);
  return body;
}

std::optional<LoginRequest> DecodeLoginRequest(View body) {
  if (body.size() < kLoginRequestSize) return std::nullopt;
  return LoginRequest{body[0], Get(body, kLoginAccount), Get(body, kLoginDigest)};
}

std::optional<PlayerRecord> DecodeLoginReply(View body) {
  if (body.size() < kPlayerRecordSize) return std::nullopt;
  PlayerRecord record;
  std::copy_n(body.begin(), kPlayerRecordSize, record.begin());
  return record;
}

Bytes EncodeLoginReply(const PlayerRecord& record) { return Bytes(record.begin(), record.end()); }

Bytes EncodeLoginRefusal(std::uint8_t result) {
  Bytes body(kPlayerRecordSize, 0);
  body[kResultOffset] = result;
  return body;
}

std::vector<ServerEntry> DecodeServerList(View body) {
  std::vector<ServerEntry> entries;
  // `at` never passes body.size(), so the subtraction cannot wrap. With 100 bytes, entries are
  // read at 0 and 40, and the 20 bytes left at 80 end the loop.
  for (std::size_t at = 0; body.size() - at >= kServerEntrySize; at += kServerEntrySize) {
    const std::uint8_t* e = body.data() + at;
    entries.push_back(
        {static_cast<std::uint16_t>(Le(e, 2)), static_cast<std::uint16_t>(Le(e + 2, 2)), FixedText(e + 4, kHostUnits)});
  }
  return entries;
}

Bytes EncodeServerList(const std::vector<ServerEntry>& entries) {
  Bytes body(entries.size() * kServerEntrySize, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* e = body.data() + i * kServerEntrySize;
    PutLe(e, entries[i].kind, 2);
    PutLe(e + 2, entries[i].port, 2);
    // Without a terminator a host may use all 18 units; the field's end then ends the text.
    PutFixedText(e + 4, kHostUnits, entries[i].host, /*terminated=*/false);
  }
  return body;
}

std::optional<std::uint8_t> DecodeIdentifyDemand(View body) {
  if (body.empty()) return std::nullopt;
  return body[0];
}

// The braces make one byte holding `kind`; parentheses would make `kind` zero bytes.
Bytes EncodeIdentifyDemand(std::uint8_t kind) { return Bytes{kind}; }

Bytes EncodeIdentifyRequest(const IdentifyRequest& r) {
  Bytes body(kIdentifyRequestSize, 0);
  PutLe(body.data(), static_cast<std::uint32_t>(r.sylId), 4);
  std::copy(r.codeId.begin(), r.codeId.end(), body.begin() + 4);
  return body;
}

std::optional<IdentifyRequest> DecodeIdentifyRequest(View body) {
  if (body.size() < kIdentifyRequestSize) return std::nullopt;
  IdentifyRequest r;
  r.sylId = static_cast<std::int32_t>(Le(body.data(), 4));
  std::copy_n(body.begin() + 4, r.codeId.size(), r.codeId.begin());
  return r;
}

IdentifyRequest IdentifyFromRecord(const PlayerRecord& record) {
  // The code id is copied as raw bytes rather than through FixedText, so whatever follows its
  // first zero unit is kept.
  IdentifyRequest r;
  r.sylId = static_cast<std::int32_t>(Le(record.data() + kSylIdOffset, 4));
  std::copy_n(record.begin() + kCodeIdOffset, r.codeId.size(), r.codeId.begin());
  return r;
}

Bytes EncodeHeartbeat(std::int32_t sylId) {
  Bytes body(kHeartbeatSize);
  PutLe(body.data(), static_cast<std::uint32_t>(sylId), 4);
  return body;
}

std::optional<std::int32_t> DecodeHeartbeat(View body) {
  if (body.size() < kHeartbeatSize) return std::nullopt;
  // The cast restores the sign: -1 travels as FF FF FF FF.
  return static_cast<std::int32_t>(Le(body.data(), 4));
}

Bytes EncodeRegistrationRequest(const RegistrationRequest& r) {
  Bytes body(kRegistrationRequestSize, 0);
  Put(body, kRegCity, r.cityCode);
  Put(body, kRegCounty, r.countyCode);
  Put(body, kRegAccount, r.account);
  Put(body, kRegNick, r.nickname);
  body[kRegSexOffset] = r.sex;
  Put(body, kRegDigest, r.digest);
  Put(body, kRegReferrer, r.referrer);
  return body;
}

std::optional<RegistrationRequest> DecodeRegistrationRequest(View body) {
  if (body.size() < kRegistrationRequestSize) return std::nullopt;
  RegistrationRequest r;
  r.cityCode = Get(body, kRegCity);
  r.countyCode = Get(body, kRegCounty);
  r.account = Get(body, kRegAccount);
  r.nickname = Get(body, kRegNick);
  r.sex = body[kRegSexOffset];
  r.digest = Get(body, kRegDigest);
  r.referrer = Get(body, kRegReferrer);
  return r;
}

std::optional<std::uint8_t> DecodeRegistrationReply(View body) {
  if (body.empty()) return std::nullopt;
  return body[0];
}

Bytes EncodeRegistrationReply(std::uint8_t result) { return Bytes{result}; }

}  // namespace protocol
