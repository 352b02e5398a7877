// Bodies of the packets that the client itself builds or reads, in both
// directions, so a server speaking this protocol can use the same layouts.
// Integers little-endian; texts fixed arrays of UTF-16 units, taken up to
// their first zero unit or the field's end.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packets/packet_types.h"

namespace protocol {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// Body sizes.
constexpr std::size_t kLoginRequestSize = 93;
constexpr std::size_t kPlayerRecordSize = 271;
constexpr std::size_t kServerEntrySize = 40;
constexpr std::size_t kIdentifyRequestSize = 70;
constexpr std::size_t kHeartbeatSize = 4;
constexpr std::size_t kRegistrationRequestSize = 169;

// Login reply results (byte 16 of the player record).
constexpr std::uint8_t kLoginOk = 1, kLoginWrongPassword = 2, kLoginBanned = 3, kLoginNoAccount = 4;
constexpr std::size_t kResultOffset = 16;
constexpr std::size_t kSylIdOffset = 17;
constexpr std::size_t kCodeIdOffset = 140, kCodeIdUnits = 33;

using PlayerRecord = std::array<std::uint8_t, kPlayerRecordSize>;

// Fixed text fields. Writing cuts the text to `units` (to units - 1 when
// `terminated`, so the field always holds its zero) and zero-fills the rest.
void PutFixedText(std::uint8_t* field, std::size_t units, std::u16string_view text, bool terminated = true);
std::u16string FixedText(const std::uint8_t* field, std::size_t units);

// [type][body length][body].
Bytes Frame(std::uint32_t type, View body);
struct Header {
  std::uint32_t type;
  std::uint32_t length;
};
// The header of a whole wire packet; nothing when shorter than 8 bytes.
std::optional<Header> ParseHeader(View wire);
// The body of a whole wire packet (what follows the header, at most its length).
View BodyOf(View wire);

struct LoginRequest {
  std::uint8_t kind = 1;
  std::u16string account;  // 13 units
  std::u16string digest;   // 33 units: 32 hex digits
};
Bytes EncodeLoginRequest(const LoginRequest& r);
std::optional<LoginRequest> DecodeLoginRequest(View body);

// The login reply body is the player record; a shorter body gives nothing.
std::optional<PlayerRecord> DecodeLoginReply(View body);
Bytes EncodeLoginReply(const PlayerRecord& record);
// A refusal: a record whose only nonzero field is the result.
Bytes EncodeLoginRefusal(std::uint8_t result);

struct ServerEntry {
  std::uint16_t kind = 0;  // kListedHall, kListedKept, kListedPicture
  std::uint16_t port = 0;
  std::u16string host;  // up to 18 units
};
// Whole 40-byte entries; a remainder is ignored.
std::vector<ServerEntry> DecodeServerList(View body);
Bytes EncodeServerList(const std::vector<ServerEntry>& entries);

// The kind of connection to identify on; nothing for an empty body.
std::optional<std::uint8_t> DecodeIdentifyDemand(View body);
Bytes EncodeIdentifyDemand(std::uint8_t kind);

struct IdentifyRequest {
  std::int32_t sylId = 0;
  std::array<std::uint8_t, 2 * kCodeIdUnits> codeId{};  // copied from the player record as it is
};
Bytes EncodeIdentifyRequest(const IdentifyRequest& r);
std::optional<IdentifyRequest> DecodeIdentifyRequest(View body);
IdentifyRequest IdentifyFromRecord(const PlayerRecord& record);

Bytes EncodeHeartbeat(std::int32_t sylId);
std::optional<std::int32_t> DecodeHeartbeat(View body);

struct RegistrationRequest {
  std::u16string cityCode;    // 5 units
  std::u16string countyCode;  // 7 units
  std::u16string account;     // 13 units
  std::u16string nickname;    // 13 units
  std::uint8_t sex = 0;       // 1 male
  std::u16string digest;      // 33 units
  std::u16string referrer;    // 13 units
};
Bytes EncodeRegistrationRequest(const RegistrationRequest& r);
std::optional<RegistrationRequest> DecodeRegistrationRequest(View body);

std::optional<std::uint8_t> DecodeRegistrationReply(View body);
Bytes EncodeRegistrationReply(std::uint8_t result);

}  // namespace protocol
