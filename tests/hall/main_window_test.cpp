/*
 * Drives the hall's main window from creation through frames, input and queued events to its
 * closing, over a program folder whose archives hold the test's own scripts. Creation mounts the
 * archives, runs the listed scripts, calls lf_InitWindow and then connects the servers, so
 * archives, nickname and any preset address must be in place before it. The recording script
 * appends its callbacks to Lua globals, and the tests read those strings back to check which
 * callbacks ran, in what order and with which values. The window and CGXApp are shared by the
 * whole process, so the fixture closes the window after each test.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>

#include "core/services.h"
#include "core/tray.h"
#include "core/window_message_ids.h"
#include "hall_fixture.h"
#include "media/particles.h"
#include "net/packet_registry.h"
#include "platform/codepage.h"
#include "support/loopback_socket.h"

namespace {

// Shows through only while creation stops early: once the hall scripts have run, the window
// carries a title with the player's nickname instead.
constexpr const char16_t* kTitle = u"平台 1.0";
// How long a test waits for something another thread or process does: long
// enough for a loaded machine, and only reached when the test fails.
constexpr int kConnectWaitMs = 30000;

// A loopback listener that tells whether a client connected.
class Listener {
 public:
  // The member initializers run before this body, so BindLoopback starts from port 0 and the port
  // it writes back is the one Port() reports.
  Listener() { fd_ = testsupport::BindLoopback(port_, 4); }
  ~Listener() {
    // client_ is still -1 when nobody connected, and then there is nothing to close.
    if (client_ >= 0) ::close(client_);
    ::close(fd_);
  }
  std::uint16_t Port() const { return port_; }
  // The kernel completes a connection while it waits in the listen queue, so asking after Create
  // has returned still finds it. A timeout (poll gives 0) and an error (-1) both count as not
  // connected. client_ keeps one descriptor for the destructor, so a listener is asked once.
  bool Accepted(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    client_ = ::accept(fd_, nullptr, nullptr);
    return client_ >= 0;
  }

 private:
  int fd_ = -1, client_ = -1;
  std::uint16_t port_ = 0;
};

class MainWindowTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the window and its log file are closed
  // while the program folder still exists.
  void TearDown() override { CloseMainWindow(); }

  // Builds the archives and the nickname first because Create mounts the former and puts the
  // latter in the title. The check is an EXPECT because an ASSERT cannot be used in a function
  // that returns a value. Create also succeeds without the script list; only the scripts are then
  // left out.
  CSHMainWnd* Open(const std::string& script, bool withList = true) {
    install.Build(script, withList);
    SetNickName(u"小明");
    CSHMainWnd* w = CSHMainWnd::Instance();
    EXPECT_TRUE(w->Create(kTitle, 320, 240));
    return w;
  }
  // Needs an existing window. The state itself is null when no hall script ran, which LuaGlobal
  // reports as "<no state>".
  lua_State* L() { return CSHMainWnd::Existing()->HallWindow().State(); }
  std::string Global(const char* name) { return LuaGlobal(L(), name); }
  // Delivers the message synchronously and returns the window's answer, so what the script
  // recorded can be read right after the call. Needs an existing window.
  std::intptr_t Send(std::uint32_t message, platform::WParam w, platform::LParam l) {
    return platform::SendWindowMessage(CSHMainWnd::Existing()->Window(), message, w, l);
  }
  std::vector<std::string> LogLines() { return install.folder.Lines("log.txt"); }

  // googletest makes a new fixture object for each test, so every test gets its own folder.
  HallInstall install;
};

}  // namespace

TEST_F(MainWindowTest, CreatesOverTheArchivesAndRaisesTheCallbacksEveryFrame) {
  // Both listeners must be open before the window is created, as creation itself connects to the
  // two addresses.
  Listener hall, pic;
  CGXApp& app = CGXApp::GetInstance();
  app.hallAddress = "127.0.0.1";
  app.hallPort = hall.Port();
  app.picAddress = "127.0.0.1";
  app.picPort = pic.Port();

  CSHMainWnd* w = Open(kRecordingScript);
  ASSERT_NE(w->Engine(), nullptr);
  ASSERT_NE(L(), nullptr);
  // Archive i sets pick{k} to i for every k up to i, and the first archive mounted wins. With the
  // right order pick2 comes from archive 2; were archive 3 mounted before it, pick2 would read 3.
  for (int k = 0; k < 6; ++k) {
    std::string name = "pick" + std::to_string(k);
    EXPECT_EQ(Global(name.c_str()), std::to_string(k)) << "mounted out of order";
  }
  EXPECT_EQ(Global("calls"), "I");
  EXPECT_EQ(Global("selfok"), "true");
  EXPECT_EQ(w->Widget()->windowTitle().toStdU16String(), u"游戏平台，帐号：小明");
  EXPECT_EQ(w->Engine()->EventReceiver(), &w->HallWindow());
  EXPECT_NE(w->GameMain(), nullptr);
  EXPECT_EQ(Global("GXGame"), "table");
  EXPECT_EQ(w->Caret(), QRect(100, 100, 0, 0));
  EXPECT_TRUE(w->Widget()->isVisible());
  EXPECT_EQ(w->Widget()->size(), QSize(320, 240));
  EXPECT_EQ(w->Engine()->Width(), 320);
  EXPECT_TRUE(hall.Accepted(kConnectWaitMs));
  EXPECT_TRUE(pic.Accepted(kConnectWaitMs));

  // The depth is compared again after the frames: a callback that left one value behind would make
  // the stack grow with every tick.
  int stack = lua_gettop(L());
  for (int frame = 0; frame < 3; ++frame) w->Tick();
  // "I" comes from creation, then each of the three ticks adds update, begin and end in that
  // order.
  EXPECT_EQ(Global("calls"), "IFBEFBEFBE");
  EXPECT_EQ(lua_gettop(L()), stack);
  EXPECT_EQ(w->Engine()->FrameCount(), 3u);
  // Pixel (5,5) lies inside the 10 by 10 red rectangle that lf_BeginRender fills.
  EXPECT_EQ(w->Engine()->ShownFrame().pixel(5, 5), 0xFFFF0000u);
  EXPECT_GT(w->Engine()->Time(), -1.0f);
}

// The same error every frame is one line and a count, not a line a frame.
TEST_F(MainWindowTest, AScriptErrorIsLoggedOnceWithItsRepeatsCountedAndTheWindowGoesOn) {
  // The chunk runs from top to bottom, so the appended definition replaces the recording one. It
  // records its "F" before the failing call, which keeps the failed updates visible in `calls`.
  std::string script = std::string(kRecordingScript) +
                       "function l_GameWnd:lf_FrameUpdate() calls = calls .. 'F'; no_such_function() end\n";
  CSHMainWnd* w = Open(script);
  int stack = lua_gettop(L());
  for (int frame = 0; frame < 4; ++frame) w->Tick();
  // A failed update does not cancel the frame: begin and end still follow it in all four ticks.
  EXPECT_EQ(Global("calls"), "IFBEFBEFBEFBE");
  EXPECT_EQ(lua_gettop(L()), stack);
  auto lines = LogLines();
  // Four failures so far, but only the first is written; the other three are held as a count.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(kLogPrefix, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("no_such_function"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "\t[3]");
  // The fifth failure, raised directly. It makes the count of repeats 5 - 1 = 4, which is written
  // only when a different message arrives.
  EXPECT_FALSE(w->HallWindow().FrameUpdate());
  CGXLogManager::GetSingletonPtr()->LogMessageUtf8("another message", LML_NORMAL);
  lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "last message repeated 4 times\t[3]");
  EXPECT_EQ(lines[2], "another message\t[2]");
}

// Message 0x0101 is a key release and 0x0100 a key press; key 44 is print screen. Its release is
// taken by the window, which saves a picture under "screen" and opens the configured page.
TEST_F(MainWindowTest, ReleasingPrintScreenNeverReachesTheScript) {
  install.folder.Write("local.ini", "[URL]\r\nPrintScreen=http://127.0.0.1/after-shot\r\n");
  std::filesystem::path record = install.folder.Path() / "opened.txt";
  install.folder.Write("open.sh", "#!/bin/sh\necho \"$1\" > '" + record.string() + "'\n");
  // The handler is started as a program, so the file needs its execute permission.
  std::filesystem::permissions(install.folder.Path() / "open.sh", std::filesystem::perms::owner_all);
  std::string openCommand = (install.folder.Path() / "open.sh").string();
  ::setenv("GX_OPEN_COMMAND", openCommand.c_str(), 1);

  Open(kRecordingScript);
  CSHMainWnd::Existing()->Tick();
  // The answer 1 says the message was handled, although `keys` stays empty.
  EXPECT_EQ(Send(0x0101, 44, 0), 1);  // print screen released
  EXPECT_EQ(Global("keys"), "");
  Send(0x0100, 44, 0);  // pressed: the script sees it
  Send(0x0101, 65, 0);
  // Each entry is key/value/pressed and then the three flags. The second one shows that releasing
  // an ordinary key, 65, does reach the script.
  EXPECT_EQ(Global("keys"), "44/0/1/000;65/0/0/000;");
  ASSERT_TRUE(std::filesystem::exists(install.folder.Path() / "screen"));
  EXPECT_FALSE(std::filesystem::is_empty(install.folder.Path() / "screen"));
  // The handler is another process: wait for what it writes, not only for the file.
  const std::string expected = "http://127.0.0.1/after-shot\n";
  // At most 30000 / 50 = 600 rounds. The shell creates the file empty before echo fills it, so its
  // content is compared and not its existence.
  for (int i = 0; i < kConnectWaitMs / 50 && install.folder.Read("opened.txt") != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(install.folder.Read("opened.txt"), expected);
  ::unsetenv("GX_OPEN_COMMAND");
}

TEST_F(MainWindowTest, RedefiningACallbackTakesEffectAtTheNextEvent) {
  CSHMainWnd* w = Open(kRecordingScript);
  w->Tick();
  RunLua(L(), "function l_GameWnd:lf_FrameUpdate() calls = calls .. 'f'; return true end");
  w->Tick();
  // The new table has only lf_BeginRender, so the third tick adds "b" and nothing for the update
  // or the end.
  RunLua(L(), "l_GameWnd = { lf_BeginRender = function(self) calls = calls .. 'b' end }");
  w->Tick();
  // With a number in place of the table no callback can be found, and the tick must still get
  // through without adding anything.
  RunLua(L(), "l_GameWnd = 5");
  w->Tick();
  // Traced by tick: "I" at creation, "FBE", then "fBE" with the new update, then "b", then
  // nothing.
  EXPECT_EQ(Global("calls"), "IFBEfBEb");
}

TEST_F(MainWindowTest, MouseAndGuiEventsReachTheScript) {
  // The appended lf_InitWindow replaces the recording one, so the button exists before the first
  // mouse message.
  std::string script =
      std::string(kRecordingScript) +
      "function l_GameWnd:lf_InitWindow() ok = Spritekern.CreateButton('ok', 100, 100, 50, 20, 'OK') end\n";
  Open(script);
  // Packs a point as mouse messages carry it, y in the high 16 bits and x in the low: (110, 105)
  // becomes 105 * 65536 + 110 = 6881390.
  auto at = [](int x, int y) { return platform::LParam((y << 16) | x); };
  Send(0x0200, 0, at(10, 20));
  Send(0x0200, 0, at(110, 105));
  Send(0x0201, 0, at(110, 105));
  Send(0x0202, 0, at(111, 105));
  // The wheel distance is a signed 16-bit value in the high half of wParam. One notch down is
  // -120, which the script receives as -1.
  Send(0x020A, platform::WParam(-120 & 0xFFFF) << 16, at(3, 4));
  // The button covers x from 100 to 150 and y from 100 to 120. The move to (10, 20) misses it; the
  // second move enters it and raises code 2, then press and release raise 5 and 6. The press and
  // release on the button go to the GUI callback alone, while the moves also reach the mouse
  // callback.
  EXPECT_EQ(Global("gui"), "2:ok:0;5:ok:0;6:ok:0;");
  EXPECT_EQ(Global("mouse"), "8@10,20,0;8@110,105,0;10@3,4,-1;");
}

TEST_F(MainWindowTest, QueuedEventsReachTheScript) {
  CSHMainWnd* w = Open(kRecordingScript);
  AppEvent control{};
  control.source = EVENT_CONTROL;
  // Reaches the script as a signed 32-bit number, so all bits set reads as -1.
  control.payload = 0xFFFFFFFFu;
  control.code = 77;
  control.param1 = 1;
  control.param2 = -2;
  std::memcpy(control.text, "hello", 5);
  EXPECT_TRUE(w->OnMessage(control));
  std::memset(control.text, 'x', sizeof control.text);  // no terminator: all 1024 bytes
  EXPECT_TRUE(w->OnMessage(control));
  EXPECT_EQ(Global("sys"), "-1,77,1,-2,hello;-1,77,1,-2," + std::string(1024, 'x') + ";");

  // The event carries only the handle. The script gets the packet's type, 0x1234 = 4660, with that
  // handle and no third value, which it records as "none".
  net::PacketHandle handle = net::RegisterPacket(std::make_unique<CGXPacket>(0x1234));
  AppEvent packet{};
  packet.source = EVENT_PACKET;
  packet.payload = handle;
  EXPECT_TRUE(w->OnMessage(packet));
  EXPECT_EQ(Global("pkt"), "4660:" + std::to_string(handle) + ":none;");
  net::DeletePacket(handle);
  // Handle 0 names no packet: the event counts as handled, but the script is not called. An
  // unknown source, below, is refused with false.
  packet.payload = 0;
  EXPECT_TRUE(w->OnMessage(packet));
  packet.source = 9;
  EXPECT_FALSE(w->OnMessage(packet));
  EXPECT_EQ(Global("pkt"), "4660:" + std::to_string(handle) + ":none;");
}

TEST_F(MainWindowTest, MissingListStopsCreationAfterMounting) {
  Listener hall;
  CGXApp::GetInstance().hallAddress = "127.0.0.1";
  CGXApp::GetInstance().hallPort = hall.Port();
  CSHMainWnd* w = Open(kRecordingScript, /*withList=*/false);
  ASSERT_NE(w->Engine(), nullptr);
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  // pick5 is only in the last of the six archives, so finding it shows that mounting ran to the
  // end before creation stopped.
  EXPECT_TRUE(w->Engine()->ReadArchiveEntry(u"Hall\\Script\\pick5.luac", &bytes, &size));  // mounted
  EXPECT_EQ(L(), nullptr);                                                                 // no script ran
  EXPECT_EQ(w->Widget()->windowTitle().toStdU16String(), kTitle);
  EXPECT_FALSE(w->Caret().has_value());
  // A short wait, because here a passing test has to sit through the whole timeout.
  EXPECT_FALSE(hall.Accepted(300));
  w->Tick();  // the engine still ticks, with no script
  EXPECT_EQ(w->Engine()->FrameCount(), 1u);
}

// The game's three archives come after the hall's six: a name both hold is
// the hall's, a name only a game archive holds is served from it, the first
// game archive first; a folder without them mounts the hall quietly.
TEST_F(MainWindowTest, GameArchivesMountAfterTheHallOnes) {
  const char* const gameArchives[] = {"game/script/script.gxp", "game/image/image.gxp", "game/ui/ui.gxp"};
  // Each archive says its own number. pick0 collides with the hall, shared.luac is in all three,
  // and own{i}.luac is in archive i alone, so the value left in `from` tells which archive served
  // a name.
  for (int i = 0; i < 3; ++i) {
    const std::string says = "from = 'game " + std::to_string(i) + "'";
    testsupport::MakeArchive(install.folder / gameArchives[i], {{"Hall\\Script\\pick0.luac", says},
                                                                {"Game\\Script\\shared.luac", says},
                                                                {"Game\\UI\\own" + std::to_string(i) + ".luac", says}});
  }
  CSHMainWnd* w = Open(kRecordingScript);
  ASSERT_NE(w->Engine(), nullptr);
  ASSERT_NE(L(), nullptr);
  EXPECT_EQ(Global("pick0"), "0") << "the hall's own name stays the hall's";
  // The hall reaches the game's scripts by their entry names.
  const std::pair<const char*, const char*> cases[] = {{"Game\\\\Script\\\\shared.luac", "game 0"},
                                                       {"Game\\\\UI\\\\own0.luac", "game 0"},
                                                       {"Game\\\\UI\\\\own1.luac", "game 1"},
                                                       {"game\\\\ui\\\\OWN2.luac", "game 2"}};
  for (const auto& [name, from] : cases) {
    // `from` is cleared before each run so that a value left by the previous case cannot pass for
    // this one. The last case differs in letter case only, and is still found.
    RunLua(L(), std::string("from = nil; ran = GXGame.DoGXPScript('") + name + "')");
    EXPECT_EQ(Global("ran"), "true") << name;
    EXPECT_EQ(Global("from"), from) << name;
  }
}

TEST_F(MainWindowTest, AFolderWithoutTheGameArchivesOpensTheHallQuietly) {
  CSHMainWnd* w = Open(kRecordingScript);
  ASSERT_NE(L(), nullptr);
  EXPECT_EQ(Global("calls"), "I");
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  EXPECT_FALSE(w->Engine()->ReadArchiveEntry(u"Game\\Script\\Game.luac", &bytes, &size));
  // Quietly means that no log line mentions the game archives; an empty log passes as well.
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find("game"), std::string::npos) << line;
}

TEST_F(MainWindowTest, DestructionLeavesAFreshObjectWhoseTickDoesNothing) {
  CSHMainWnd* w = Open(kRecordingScript);
  // Handle and widget are copied now because the close below deletes the object behind w.
  platform::WindowHandle handle = w->Window();
  QWidget* widget = w->Widget();
  EXPECT_EQ(ParticleManager::Current(), w->Particles());
  EXPECT_EQ(platform::SendWindowMessage(handle, platform::WM_CLOSE_MESSAGE, 0, 0), 0);
  EXPECT_EQ(CSHMainWnd::Existing(), nullptr);
  EXPECT_FALSE(platform::IsWindowAlive(handle));
  EXPECT_EQ(CurrentEngine(), nullptr);
  EXPECT_EQ(ParticleManager::Current(), nullptr);
  EXPECT_FALSE(widget->isVisible());
  EXPECT_EQ(platform::SendWindowMessage(handle, 0x0100, 65, 0), 0);  // gone: nothing answers

  // Instance only makes the object; without Create it has no engine and handle 0. WindowProc is
  // therefore called directly below, and the clean-up deletes the object instead of sending it a
  // close.
  CSHMainWnd* fresh = CSHMainWnd::Instance();
  EXPECT_EQ(fresh->Engine(), nullptr);
  EXPECT_EQ(fresh->Window(), 0u);
  fresh->Tick();
  EXPECT_EQ(fresh->WindowProc(0x0100, 65, 0), 0);  // default handling
}

// A close that arrives while a script runs inside the window's own call
// waits until that call returns.
TEST_F(MainWindowTest, CloseDuringAScriptCallWaitsForTheCallToEnd) {
  // Static, because Lua takes a plain function pointer and the lambda may therefore capture
  // nothing. It is reset as it outlives one run of the test.
  static int closes = 0;
  closes = 0;
  auto close = [](lua_State*) -> int {
    ++closes;
    // Sent, not posted, so the close arrives while the script function is still on the call stack
    // of the window. Deleting the window there would pull the Lua state from under the running
    // script.
    platform::SendWindowMessage(CSHMainWnd::Existing()->Window(), platform::WM_CLOSE_MESSAGE, 0, 0);
    return 0;
  };
  struct Case {
    const char* callback;
    std::function<void(CSHMainWnd*)> run;
  };
  const Case cases[] = {
      {"lf_BeginRender", [](CSHMainWnd* w) { w->Tick(); }},
      {"lf_InitWindow", nullptr},
      {"lf_KeyEvent", [](CSHMainWnd* w) { platform::SendWindowMessage(w->Window(), 0x0100, 65, 0); }},
      {"lf_SystemMessage",
       [](CSHMainWnd* w) {
         AppEvent e{};
         e.source = EVENT_CONTROL;
         w->OnMessage(e);
       }},
  };
  for (const Case& c : cases) {
    // The case's callback is redefined to call close_now. The last line supplies a do-nothing
    // close_now only if none is registered yet, so the scripts can load in either order of
    // registration.
    std::string script = std::string(kRecordingScript) + "function l_GameWnd:" + c.callback +
                         "() close_now() end\nclose_now = close_now or function() end\n";
    install.Build(script);
    CSHMainWnd* w = CSHMainWnd::Instance();
    // No run function marks the callback that creation itself raises. Its close must be registered
    // before the scripts run, hence the state made ahead of Create.
    if (!c.run) {
      // The state is made by creation itself: register the function when it appears.
      w->HallWindow().EnsureState();
      lua_register(w->HallWindow().State(), "close_now", close);
      // The window is gone by the time creation ends, so Create reports false.
      EXPECT_FALSE(w->Create(kTitle, 320, 240));
    } else {
      ASSERT_TRUE(w->Create(kTitle, 320, 240));
      // Replaces the do-nothing function the script defined, so the close happens in c.run and not
      // earlier.
      lua_register(L(), "close_now", close);
      c.run(w);
    }
    EXPECT_EQ(closes, 1) << c.callback;
    EXPECT_EQ(CSHMainWnd::Existing(), nullptr) << c.callback;
    closes = 0;
  }
}

TEST_F(MainWindowTest, ClosingTheQtWindowDestroysTheMainWindow) {
  CSHMainWnd* w = Open(kRecordingScript);
  // Qt's own close must lead to the same destruction as the close message, and before close()
  // returns; w may not be used afterwards.
  w->Widget()->close();
  EXPECT_EQ(CSHMainWnd::Existing(), nullptr);
}

TEST_F(MainWindowTest, RendersAFrameOfTheHall) {
  // In a raw string the backslashes reach Lua untouched, and Lua turns each decimal escape into
  // one byte of the text. The colours are passed in three forms: a number, a '#' text and a
  // comma-separated text.
  std::string script = R"(
l_GameWnd = {}
function l_GameWnd:lf_InitWindow()
  Spritekern.CreateButton('enter', 110, 150, 100, 30, '\189\248\200\235\180\243\204\252')
end
function l_GameWnd:lf_BeginRender()
  Spritekern.FillRect(0, 0, 320, 240, 0xFF203048)
  Spritekern.FillRect(10, 10, 300, 40, '#C0406080')
  Spritekern.DrawText('\211\206\207\183\198\189\204\168', 20, 18, 22, 0xFFFFFF00)
  Spritekern.DrawRect(10, 60, 300, 70, 0xFFFFFFFF)
  Spritekern.DrawText('Spritekern 2D', 20, 80, 16, '1,1,1')
  return true
end
)";  // 进入大厅 and 游戏平台 in CP936
  CSHMainWnd* w = Open(script);
  w->Tick();
  const QImage& frame = w->Engine()->ShownFrame();
  // (300, 200) lies outside the button and the other shapes, so it shows the background fill.
  EXPECT_EQ(frame.pixel(300, 200), 0xFF203048u);
  EXPECT_EQ(frame.pixel(112, 152) & 0xFFFFFF, 0x3A5F8Fu);  // the button
  // What the window itself shows is the presented frame.
  QImage shown = w->Widget()->grab().toImage();
  EXPECT_EQ(shown.size(), QSize(320, 240));
  EXPECT_EQ(shown.pixel(300, 200) & 0xFFFFFF, 0x203048u);
  EXPECT_EQ(shown.pixel(112, 152) & 0xFFFFFF, 0x3A5F8Fu);
  const char* dir = std::getenv("GX_TEST_BINARY_DIR");
  std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "hall_frame.png";
  EXPECT_TRUE(frame.save(QString::fromStdString(out.string()), "PNG"));
}

TEST_F(MainWindowTest, RunMainPhaseDrivesTheWindowUntilItCloses) {
  install.Build(kRecordingScript);
  SetNickName(u"tester");
  core::ClientServices services;
  InstallHallServices(services);
  core::InstallClientServices(services);
  platform::RunFrameLoop(std::chrono::milliseconds(1), [] { return false; });  // no quit left over
  int frames = 0;
  QTimer poll;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitMs);
  // RunMainPhase does not return until the window closes, so the checks run from a timer inside
  // its loop. The window is looked up on each call because it may not exist yet, or no longer.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CSHMainWnd* w = CSHMainWnd::Existing();
    if (!w || !w->Window()) return;
    const bool enough = w->Engine() && w->Engine()->FrameCount() >= 3;
    if (enough || std::chrono::steady_clock::now() > giveUp) {  // a failing run ends too
      // The count is taken before the close, as the engine goes with the window. A run that gave
      // up records fewer than 3 and fails below.
      frames = w->Engine() ? int(w->Engine()->FrameCount()) : 0;
      // Posted, so the window is not destroyed inside this callback.
      platform::PostWindowMessage(w->Window(), platform::WM_CLOSE_MESSAGE, 0, 0);
    }
  });
  poll.start(10);
  CGXApp::GetInstance().RunMainPhase();
  poll.stop();
  EXPECT_GE(frames, 3);
  EXPECT_EQ(CSHMainWnd::Existing(), nullptr);
  // Puts back empty services, so the hall's are not left installed for later tests.
  core::InstallClientServices(core::ClientServices{});
}

// The rows of the window procedure: tray commands (the whole wParam is the
// command number) and notifications answer 1, input goes to the engine,
// anything else gets the default handling.
TEST_F(MainWindowTest, WindowProcedureRows) {
  CSHMainWnd* w = Open(kRecordingScript);
  struct Case {
    std::uint32_t message;
    platform::WParam wParam;
    platform::LParam lParam;
    std::intptr_t answer;
  };
  const Case cases[] = {
      {platform::WM_COMMAND_MESSAGE, (1u << 16) | core::TRAY_CMD_EXIT, 0, 1},  // not the exit command
      {platform::WM_COMMAND_MESSAGE, 4242, 0, 1},
      {UM_TRAY_NOTIFY, 0, 0x0200, 1},  // a mouse move over the icon: nothing to do
      {0x0100, 65, 0, 1},              // a key: consumed by the engine
      {platform::WM_USER_BASE + 999, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.message, c.wParam, c.lParam), c.answer) << c.message << " " << c.wParam;
    QCoreApplication::processEvents();  // a close the command posted would arrive now
    // Stops the test at once, since the remaining rows need the window.
    ASSERT_EQ(CSHMainWnd::Existing(), w) << c.message << " " << c.wParam;
  }
  EXPECT_EQ(Global("keys"), "65/0/1/000;");

  // The exit command posts the close: the window goes at the next pass of the loop.
  EXPECT_EQ(Send(platform::WM_COMMAND_MESSAGE, core::TRAY_CMD_EXIT, 0), 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitMs);
  while (CSHMainWnd::Existing() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents();
  EXPECT_EQ(CSHMainWnd::Existing(), nullptr);
}

// The servers are connected after the hall scripts ran, so addresses the
// scripts store with ConnectServer are the ones used.
TEST_F(MainWindowTest, ServersAreConnectedWithTheAddressesTheScriptsStored) {
  Listener hall, pic;
  CGXApp& app = CGXApp::GetInstance();
  // CGXApp keeps addresses from earlier tests. With both cleared, a connection can only come from
  // what the scripts store.
  app.hallAddress.clear();
  app.picAddress.clear();
  // The hall address is stored while the script loads and the picture address in lf_InitWindow, so
  // both moments are shown to come before connecting.
  const std::string script = std::string(kRecordingScript) + "stored = GXGame.ConnectServer(1, 1, " +
                             std::to_string(hall.Port()) + ", '127.0.0.1')\n" +
                             "function l_GameWnd:lf_InitWindow() pic = GXGame.ConnectServer(1, 7, " +
                             std::to_string(pic.Port()) + ", '127.0.0.1') end\n";
  Open(script);
  EXPECT_EQ(Global("stored"), "true");
  EXPECT_EQ(Global("pic"), "true");
  EXPECT_TRUE(hall.Accepted(kConnectWaitMs));
  EXPECT_TRUE(pic.Accepted(kConnectWaitMs));
}

// An engine that cannot be made leaves an empty window that still connects
// and has its caret; Tick does nothing and messages get the default handling.
TEST_F(MainWindowTest, WithoutAnEngineTheWindowStaysEmpty) {
  Listener hall;
  CGXApp::GetInstance().hallAddress = "127.0.0.1";
  CGXApp::GetInstance().hallPort = hall.Port();
  install.Build(kRecordingScript);
  CSHMainWnd* w = CSHMainWnd::Instance();
  // Create succeeds all the same, but without an engine no script runs and the Lua state stays
  // null.
  ASSERT_TRUE(w->Create(kTitle, 0, 0));  // no engine for an empty client area
  EXPECT_EQ(w->Engine(), nullptr);
  EXPECT_EQ(w->HallWindow().State(), nullptr);
  EXPECT_NE(w->GameMain(), nullptr);
  EXPECT_NE(w->Particles(), nullptr);
  EXPECT_EQ(w->Caret(), QRect(100, 100, 0, 0));
  EXPECT_TRUE(hall.Accepted(kConnectWaitMs));
  w->Tick();
  // The same key message answers 1 when an engine is there to take it.
  EXPECT_EQ(Send(0x0100, 65, 0), 0);
}
