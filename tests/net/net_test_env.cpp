/*
 * Gives the network tests one process-wide environment: a temporary folder becomes the program
 * folder, then the Qt application and the application singleton are created on top of it. The
 * helpers all work on that shared state. The event helpers take from the singleton's queue, while
 * waiting on windows and connections runs Qt events instead, so the two kinds of wait do not stand
 * in for each other.
 */
#include "net_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <optional>
#include <thread>

#include "core/gx_app.h"
extern "C" {
#include <lualib.h>
}
#include "net/packet_registry.h"
#include "net/script_tables.h"
#include "platform/program_folder.h"
#include "support/temp_folder.h"

namespace nettest {
namespace {

// QCoreApplication keeps references to argc and argv for its whole life, so they live at namespace
// scope.
int g_argc = 1;
char g_arg0[] = "net_tests";
char* g_argv[] = {g_arg0, nullptr};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_.emplace();
    platform::OverrideProgramFolderForTesting(folder_->Path());
    app_ = new QCoreApplication(g_argc, g_argv);
    CGXApp::GetInstance();  // created in the temporary folder
  }
  void TearDown() override { folder_.reset(); }
  std::optional<testsupport::TempFolder> folder_;
  QCoreApplication* app_ = nullptr;  // kept: connection threads may still post at exit
};

// Registered during static initialization, ahead of the test run. GoogleTest owns the object; this
// pointer only borrows it.
Environment* g_env = static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));

}  // namespace

// Valid only between SetUp and TearDown, while the optional holds a folder.
std::filesystem::path ProgramFolder() { return g_env->folder_->Path(); }

void PumpPending() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

RecordingWindow::RecordingWindow() {
  // The callback captures this, so the object must stay at its address until the destructor
  // unregisters the handle.
  handle_ = platform::RegisterWindow([this](std::uint32_t msg, platform::WParam w, platform::LParam l) {
    messages_.push_back({msg, w, l});
    return std::intptr_t(0);
  });
}

RecordingWindow::~RecordingWindow() { platform::UnregisterWindow(handle_); }

bool RecordingWindow::WaitFor(std::uint32_t msg) {
  return PumpUntil([&] { return !Of(msg).empty(); });
}

std::vector<Message> RecordingWindow::Of(std::uint32_t msg) const {
  std::vector<Message> out;
  for (const Message& m : messages_)
    if (m.msg == msg) out.push_back(m);
  return out;
}

void ClearEvents() {
  AppEvent e;
  while (CGXApp::GetInstance().TakeEvent(e))
    if (e.source == EVENT_PACKET) net::DeletePacket(e.payload);
}

// Events that do not match are consumed too, and their packets are not freed here: the predicate
// or the caller must delete them.
bool WaitForEvent(const std::function<bool(const AppEvent&)>& pred, std::vector<AppEvent>* seen) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  AppEvent e;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!CGXApp::GetInstance().TakeEvent(e)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (seen) seen->push_back(e);
    if (pred(e)) return true;
  }
  return false;
}

bool IsConnectionEvent(const AppEvent& e, int kind, int state) {
  return e.source == EVENT_CONTROL && e.code == CODE_CONNECTION && e.param1 == kind && e.param2 == state &&
         e.payload == 0;
}

void WaitUntilClosedByPeer(net::CGXConnection& connection) {
  // An expectation, not an assertion, so Close still runs after a timeout.
  EXPECT_TRUE(PumpUntil([&] { return !connection.IsConnected(); }));
  connection.Close();
}

void SetPlayer(std::int32_t sylId, const std::u16string& codeId) {
  core::PlayerData& p = CGXApp::GetInstance().player;
  p.bytes.fill(0);
  p.SetU32(core::PlayerData::kSYLID, static_cast<std::uint32_t>(sylId));
  // At most 33 UTF-16 units are stored, low byte first: 0x6635 becomes 35 66.
  for (std::size_t i = 0; i < codeId.size() && i < 33; ++i) {
    p.bytes[core::PlayerData::kCodeID + 2 * i] = std::uint8_t(codeId[i]);
    p.bytes[core::PlayerData::kCodeID + 2 * i + 1] = std::uint8_t(codeId[i] >> 8);
  }
  CGXApp::GetInstance().SharePlayer();
}

Lua::Lua() : L(luaL_newstate()) {
  luaL_openlibs(L);  // the tests' own asserts; the client opens none
  net::RegisterGXPacket(L);
  net::RegisterGXSocket(L);
}

Lua::~Lua() { lua_close(L); }

bool Lua::Run(const std::string& chunk) {
  // Clears the last chunk's results, so index 1 is this chunk's first return value.
  lua_settop(L, 0);
  // The call runs only if loading succeeded; either failure leaves its message on the stack top.
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    ADD_FAILURE() << lua_tostring(L, -1);
    return false;
  }
  return true;
}

Bytes TopBytes(lua_State* L) {
  std::size_t n = 0;
  // The explicit length keeps embedded zero bytes.
  const char* s = lua_tolstring(L, -1, &n);
  return s ? Bytes(s, s + n) : Bytes{};
}

}  // namespace nettest
