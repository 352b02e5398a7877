// Packet types and the kinds that packets carry, shared by the client and
// the development platform so both speak the same numbers.
#pragma once
#include <cstdint>

namespace protocol {

// The packets the client itself builds or reads (protocol.h gives their bodies).
constexpr std::uint32_t kLoginRequest = 2;
constexpr std::uint32_t kLoginReply = 3;
constexpr std::uint32_t kServerList = 4;
constexpr std::uint32_t kIdentifyDemand = 5;
constexpr std::uint32_t kIdentifyRequest = 6;
constexpr std::uint32_t kHeartbeat = 0xFFFFFFFE;  // -2
constexpr std::uint32_t kRegistrationRequest = 512;
constexpr std::uint32_t kRegistrationReply = 513;

// The connection an identify demand names (its first body byte). The
// client identifies on the first three; the registration server's demand
// names its own connection, which the client leaves unanswered.
constexpr std::uint8_t kIdentifyHall = 1, kIdentifyGame = 4, kIdentifyPicture = 7, kIdentifyRegistration = 8;

// The kind of a server list entry.
constexpr std::uint16_t kListedHall = 1, kListedKept = 3, kListedPicture = 7;

// The demo hall's own packets, which its scripts build and read (the
// numbers of content/hall/script/Net.lua). On the hall connection:
constexpr std::uint32_t kRoomRequest = 1001;    // → body ignored
constexpr std::uint32_t kRoomList = 1002;       // ← UINT16 count, per room UINT32 id, UINT16 players, WCHAR name (16)
constexpr std::uint32_t kChat = 1003;           // → WCHAR text (64)
constexpr std::uint32_t kChatBroadcast = 1004;  // ← WCHAR nickname (13), WCHAR text (64)
constexpr std::uint32_t kNoticeRequest = 1005;  // → body ignored
constexpr std::uint32_t kNotice = 1006;         // ← UINT16 n, ACHAR n: an XML notice in the ANSI code page
constexpr std::uint32_t kEnterRoom = 1007;      // → UINT32 room id
constexpr std::uint32_t kGameAddress = 1008;    // ← UINT32 room id, UINT16 port, ACHAR host (16 bytes, zero-ended)
// On the picture connection:
constexpr std::uint32_t kHeadRequest = 1101;  // → UINT8 head number
constexpr std::uint32_t kHead = 1102;         // ← UINT8 head number, UINT32 n, n bytes of a BMP picture

// The demo game (五子棋) on the game connection (docs/developing.md,
// "The demo game"). Colours: 1 black (moves first), 2 white.
constexpr std::uint32_t kJoinTable = 2001;    // → UINT32 room id
constexpr std::uint32_t kSeated = 2002;       // ← UINT32 room id, UINT16 table
constexpr std::uint32_t kGameStart = 2003;    // ← UINT8 your colour, WCHAR black's name (13), WCHAR white's (13)
constexpr std::uint32_t kMove = 2004;         // → UINT8 x, UINT8 y (0 to 14)
constexpr std::uint32_t kMoved = 2005;        // ← UINT8 colour, UINT8 x, UINT8 y, UINT16 move number (from 1)
constexpr std::uint32_t kMoveRefused = 2006;  // ← UINT8 reason, WCHAR reason text (16)
constexpr std::uint32_t kGameEnd = 2007;      // ← UINT8 result, UINT8 cause, UINT8 x1, y1, x2, y2 of the five
constexpr std::uint32_t kLeaveTable = 2008;   // → body ignored; leaving a running game loses it
// kGameEnd's result: 1 black wins, 2 white wins, 3 draw; its cause:
constexpr std::uint8_t kEndFive = 1, kEndFullBoard = 2, kEndOpponentLeft = 3;
// kGameEnd's line coordinates when there is no five.
constexpr std::uint8_t kNoPoint = 255;

}  // namespace protocol
