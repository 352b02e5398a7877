// The application's network operations: connection reports, received
// packets, server addresses, and the packets the client builds itself.
// They act on CGXApp (account, player record, addresses, dialog windows,
// event queue) and on the five connections.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/gx_app.h"

class Buffer;

// Connection states in reports: 1 connected, 2 connect failed, 3 closed,
// 4 registration connection closed.
void ReportConnection(int kind, int state);
// Copies a received packet into a new CGXPacket and posts it as an EVENT_PACKET.
void QueueReceivedPacket(Buffer* packet);
// Identify request on the connection of `kind` (1 hall, 4 game, 7 picture).
void SendIdentify(int kind);
// Heartbeat on the hall (1) or game (4) connection.
void SendHeartbeat(int kind);
// Type 1 stores the address of server kind 1, 3 or 7; type 4 connects the
// game connection at once (false when that fails); other types do nothing.
// A null host gives false.
bool SetServerAddress(int type, int kind, std::uint16_t port, const char16_t* host);
// The main window's connects, hall first; neither waits for its outcome.
void ConnectHall();
void ConnectPic();
// Connects to update.ini [REG] IP / PORT.
void ConnectRegistration();
// Opens reg.ini [reg] Http through the shell (the web registration).
void OpenRegisterPage();

// The login exchange (login connection).
void SendLoginRequest();
void HandleLoginReply(Buffer* packet);
void HandleServerList(Buffer* packet);
// The registration request; the Send result (0 when nothing went out).
int SendRegistration(std::u16string_view cityCode, std::u16string_view countyCode, std::u16string_view accountName,
                     std::u16string_view nickname, std::uint8_t sex, std::u16string_view passwordDigest,
                     std::u16string_view referrer);

namespace net {

// A received packet (header and body) as a registered CGXPacket: its handle
// and body size; handle 0 when it is not whole or no slot is free.
CGXApp::ReceivedPacket RegisterReceivedPacket(Buffer* packet);

// A login (0) or registration (8) server that could not be reached: one line
// on standard error and in log.txt naming the address and why, since the
// notice box says only that the connection failed. Other kinds: nothing.
void LogUnreachableServer(int kind, std::string_view host, unsigned port, std::string_view why);

// Message texts posted with UM_SHOW_MESSAGE (static; receivers must not free them).
extern const char16_t kNoticeCaption[];

}  // namespace net
