// The record of the application's event queue: work handed to the
// user-interface thread from socket threads, timers and scripts.
#pragma once
#include <cstdint>

enum AppEventSource : std::int32_t { EVENT_CONTROL = 1, EVENT_PACKET = 2 };
enum AppEventCode : std::int32_t {
  CODE_QUIT = 1,
  CODE_LOGIN_PENDING = 2,
  CODE_RETURN_TO_LOGIN = 3,
  CODE_CONNECTION = 4,
};
enum ConnectionState : std::int32_t { CONN_CONNECTED = 1, CONN_FAILED = 2, CONN_CLOSED = 3 };

#pragma pack(push, 1)
struct AppEvent {
  std::int32_t source;
  // EVENT_PACKET: the handle of the CGXPacket the event owns (see the packet
  // registry of client/net); control events: the script's first integer.
  std::uint32_t payload;
  std::int32_t code;
  std::int32_t param1;
  std::int32_t param2;
  char text[1024];
};
#pragma pack(pop)
static_assert(sizeof(AppEvent) == 1044, "AppEvent is copied whole; its size is fixed");

// Appends a copy under the queue lock; callable from any thread. Wakes the loop.
void PostAppEvent(const AppEvent& event);
