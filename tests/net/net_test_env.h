// Shared pieces of the network tests: a temporary program folder, a Qt
// application that delivers posted window messages, a recording window,
// the event queue, and a Lua state with the network tables.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/app_event.h"
#include "support/loopback_server.h"
#include "support/wait.h"
#include "net/connections.h"
#include "platform/window_messages.h"

namespace nettest {

using testsupport::Bytes;

std::filesystem::path ProgramFolder();
// Runs Qt events until `done` holds.
using testsupport::PumpUntil;
// Delivers what has been posted so far.
void PumpPending();

struct Message {
  std::uint32_t msg;
  platform::WParam w;
  platform::LParam l;
  // For UM_SHOW_MESSAGE: the caption and text the pointers name.
  std::u16string caption() const { return reinterpret_cast<const char16_t*>(w); }
  std::u16string text() const { return reinterpret_cast<const char16_t*>(l); }
};

// A registered window that records what is posted to it.
class RecordingWindow {
 public:
  RecordingWindow();
  ~RecordingWindow();
  platform::WindowHandle handle() const { return handle_; }
  const std::vector<Message>& messages() const { return messages_; }
  bool WaitFor(std::uint32_t msg);
  std::vector<Message> Of(std::uint32_t msg) const;

 private:
  platform::WindowHandle handle_;
  std::vector<Message> messages_;
};

// Drops every queued event (freeing packets).
void ClearEvents();
// Takes events until one matches `pred` (collected in `seen`), within ten seconds.
bool WaitForEvent(const std::function<bool(const AppEvent&)>& pred, std::vector<AppEvent>* seen = nullptr);
bool IsConnectionEvent(const AppEvent& e, int kind, int state);

// Waits until the connection has seen its peer close, then lets the socket
// thread finish that notification (Close queues behind it), so whatever
// OnClose does has been done when this returns.
void WaitUntilClosedByPeer(net::CGXConnection& connection);

// The player record fields the client sends back.
void SetPlayer(std::int32_t sylId, const std::u16string& codeId);

struct Lua {
  Lua();
  ~Lua();
  // Runs the chunk; fails the test with the error message on an error.
  bool Run(const std::string& chunk);
  lua_State* L;
};

// Bytes of a string value on the Lua stack top.
Bytes TopBytes(lua_State* L);

}  // namespace nettest
