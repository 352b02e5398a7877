// What hall authors see in the real main window (offscreen): error lines
// with file and line in log.txt and on standard error, development mode's
// content folder, reload and error panel, and typed Chinese reaching the
// demo chat's packet.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/services.h"
#include "hall/dev_tools.h"
#include "media/particles.h"
#include "media/sound.h"
#include "platform/program_folder.h"
#include "support/audio_files.h"
#include "hall_fixture.h"
#include "support/loopback_socket.h"
#include "net/packet_registry.h"
#include "platform/codepage.h"
#include "support/archives.h"

namespace {

constexpr const char16_t* kTitle = u"平台";
constexpr int kWaitMs = 30000;

std::string Ansi(const char* utf8) { return platform::Utf8ToAnsi(utf8); }

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// GX_DEV for one test.
class DevEnvironment {
 public:
  explicit DevEnvironment(const char* value) { ::setenv("GX_DEV", value, 1); }
  ~DevEnvironment() { ::unsetenv("GX_DEV"); }
};

// The engine's drawing surface: the main window's child that has the input.
QWidget* Canvas() { return CSHMainWnd::Existing()->Widget()->findChild<QWidget*>(); }

class AuthoringTest : public ::testing::Test {
 public:
  void Key(Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(Canvas(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(Canvas(), &release);
  }

 protected:
  void TearDown() override { CloseMainWindow(); }

  // script.gxp with the list and the given entries; the other archives empty.
  void Install(const std::string& list, const std::vector<std::pair<std::string, std::string>>& entries) {
    auto all = entries;
    all.push_back({"Hall\\Script\\GameWnd.ll", list});
    testsupport::MakeArchive(folder / "hall/Script/script.gxp", all);
  }
  CSHMainWnd* Open(int width = 480, int height = 300) {
    SetNickName(u"作者");
    CSHMainWnd* w = CSHMainWnd::Instance();
    EXPECT_TRUE(w->Create(kTitle, width, height));
    return w;
  }
  lua_State* L() { return CSHMainWnd::Existing()->HallWindow().State(); }
  std::string Global(const char* name) { return LuaGlobal(L(), name); }
  void SaveShot(const QImage& frame, const std::string& name) {
    const char* dir = std::getenv("GX_TEST_BINARY_DIR");
    std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / (name + ".png");
    EXPECT_TRUE(frame.save(QString::fromStdString(out.string()), "PNG"));
    std::fprintf(stderr, "screenshot %s\n", out.c_str());
  }

  testsupport::ProgramFolder folder;
};

TEST_F(AuthoringTest, ListErrorsGiveFileAndLineInTheLogAndOnStandardError) {
  folder.Write("log.txt", "the previous run\n");
  Install(
      "Hall\\Script\\Good.lua\r\nHall\\Script\\Syntax.lua\r\nHall\\Script\\Top.lua\r\n"
      "Hall\\Script\\Missing.lua\r\nHall\\Script\\Plain.lua\r\n",
      {{"Hall\\Script\\Good.luac", "good = 1"},
       {"Hall\\Script\\Syntax.luac", "x = 1\nfunction f(\n"},
       {"Hall\\Script\\Top.luac", "local a = 1\n\nundefined_function()\n"},
       // A source packed under the name the list gives.
       {"Hall\\Script\\Plain.lua", "plain = 1"}});
  testing::internal::CaptureStderr();
  Open();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Global("good"), "1");
  EXPECT_EQ(Global("plain"), "nil");

  const std::vector<std::string> expected = {
      "Hall\\Script\\Syntax.luac:3: <name> or '...' expected near '<eof>'",
      "Hall\\Script\\Top.luac:3: attempt to call global 'undefined_function' (a nil value)",
      "Hall\\Script\\GameWnd.ll:4: \"Hall\\Script\\Missing.luac\" not found",
      "Hall\\Script\\GameWnd.ll:5: \"Hall\\Script\\Plain.luac\" not found in the archives nor as a list file on disk "
      "(the archives hold \"Hall\\Script\\Plain.lua\"",
  };
  const auto log = folder.Lines("log.txt");
  for (const std::string& line : expected) {
    EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  }
  // Script errors at the engine's level 3.
  for (const std::string& line : log) {
    if (line.starts_with("Hall\\Script\\")) {
      EXPECT_EQ(line.substr(line.size() - 4), "\t[3]") << line;
    }
  }
  // The previous run's log is kept; log.txt starts anew.
  EXPECT_EQ(folder.Read("log.old.txt"), "the previous run\n");
  EXPECT_FALSE(Contains(log, "the previous run"));
}

TEST_F(AuthoringTest, CallbackErrorsNameTheirFileAndLine) {
  Install(
      "Hall\\Script\\Wnd.lua\r\n",
      {{"Hall\\Script\\Wnd.luac", "l_GameWnd = {}\nfunction l_GameWnd:lf_FrameUpdate()\n  broken.field = 1\nend\n"}});
  testing::internal::CaptureStderr();
  CSHMainWnd* w = Open();
  w->Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "Hall\\Script\\Wnd.luac:3: attempt to index global 'broken' (a nil value)";
  EXPECT_TRUE(Contains(folder.Lines("log.txt"), std::string(kLogPrefix) + line));
  EXPECT_NE(err.find(line), std::string::npos) << err;
}

// The hall of the development tests: draws TEXT, counts its starts.
std::string DevSource(const std::string& text, bool failing) {
  return "TEXT = '" + text +
         "'\n"
         "starts = starts or 0\n"
         "l_GameWnd = {}\n"
         "function l_GameWnd:lf_InitWindow() starts = starts + 1 end\n"
         "function l_GameWnd:lf_BeginRender()\n"
         "  Spritekern.FillRect(0, 0, 480, 300, 0xFF203048)\n"
         "  Spritekern.DrawText(TEXT, 40, 200, 40, 0xFFFFFFFF)\n"
         "  return true\n"
         "end\n"
         "function l_GameWnd:lf_FrameUpdate()\n" +
         std::string(failing ? "  not_defined_yet()\n" : "") +
         "  return true\n"
         "end\n"
         "function l_GameWnd:lf_PacketMessage(kind, packet)\n"
         "  in_packet = starts\n"
         "  during_packet()\n"
         "  after_nested = starts\n"
         "  return true\n"
         "end\n";
}

// A region of the frame as bytes, to tell two drawings apart.
QByteArray Region(const QImage& frame, QRect r) {
  QImage part = frame.copy(r).convertToFormat(QImage::Format_ARGB32);
  return QByteArray(reinterpret_cast<const char*>(part.constBits()), int(part.sizeInBytes()));
}

TEST_F(AuthoringTest, DevelopmentModeReadsTheContentFolderReloadsAndShowsErrors) {
  DevEnvironment dev("1");
  Install("Hall\\Script\\Main.lua\r\n", {{"Hall\\Script\\Main.luac", DevSource("archive", false)}});
  // UTF-8, as an editor saves it; the client reads it in its code page.
  folder.Write("dev/Hall/Script/Main.lua", DevSource("开发中的大厅", false));
  CSHMainWnd* w = Open();
  ASSERT_NE(w->DevTools(), nullptr);
  EXPECT_EQ(Global("TEXT"), Ansi("开发中的大厅"));
  EXPECT_EQ(Global("starts"), "1");
  w->Tick();
  const QImage before = w->Engine()->ShownFrame().copy();
  SaveShot(before, "dev_before_reload");
  EXPECT_FALSE(w->DevTools()->PanelShown());

  // Edited, with an error; F5 reruns the list in the same state and raises
  // lf_InitWindow again at the next frame.
  folder.Write("dev/Hall/Script/Main.lua", DevSource("重新载入以后", true));
  Key(Qt::Key_F5);
  EXPECT_EQ(Global("starts"), "1");  // not inside the key event
  w->Tick();
  EXPECT_EQ(Global("starts"), "2");
  EXPECT_EQ(Global("TEXT"), Ansi("重新载入以后"));
  w->Tick();
  const QImage after = w->Engine()->ShownFrame().copy();
  SaveShot(after, "dev_error_panel");
  const QRect textArea(40, 200, 400, 50);
  EXPECT_NE(Region(before, textArea), Region(after, textArea)) << "the changed text is drawn";

  // The error panel over the hall: its frame colour at the box's edge, the
  // error line in the panel's list.
  ASSERT_TRUE(w->DevTools()->PanelShown());
  const auto lines = w->DevTools()->PanelLines();
  EXPECT_TRUE(Contains(lines, "dev\\Hall\\Script\\Main.lua:11: attempt to call global 'not_defined_yet'"))
      << lines.front();
  EXPECT_EQ(after.pixel(20, 40) & 0xFFFFFF, 0xFF6060u);
  EXPECT_NE(after.pixel(30, 40), before.pixel(30, 40));
  // Esc dismisses it until the next error (the failing frame raises one at once).
  Key(Qt::Key_Escape);
  EXPECT_FALSE(w->DevTools()->PanelShown());
  w->Tick();
  EXPECT_TRUE(w->DevTools()->PanelShown());
}

// An error every frame: one panel entry with its count and call stack, in
// the log with the stack too, under the syntax error that came first. The
// author's own log lines are on standard error.
TEST_F(AuthoringTest, DevelopmentModeErrorsCarryTheirStackAndRepeatsFold) {
  DevEnvironment dev("1");
  Install("Hall\\Script\\Broken.lua\r\nHall\\Script\\Wnd.lua\r\n", {});
  folder.Write("dev/Hall/Script/Broken.lua", "x = (\n");
  folder.Write("dev/Hall/Script/Wnd.lua",
               "local function helper()\n"
               "  missing_function()\n"
               "end\n"
               "l_GameWnd = {}\n"
               "function l_GameWnd:lf_FrameUpdate()\n"
               "  helper()\n"
               "  return true\n"
               "end\n"
               "Spritekern.Log('the author\\'s own line', 1)\n");
  testing::internal::CaptureStderr();
  CSHMainWnd* w = Open();
  ASSERT_NE(w->DevTools(), nullptr);
  for (int frame = 0; frame < 40; ++frame) w->Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the author's own line\t[1]"), std::string::npos) << err;
  const auto lines = w->DevTools()->PanelLines();
  ASSERT_EQ(lines.size(), 3u) << lines.front();
  EXPECT_EQ(lines[0], "dev\\Hall\\Script\\Broken.lua:2: unexpected symbol near '<eof>'");
  EXPECT_TRUE(
      lines[1].starts_with("dev\\Hall\\Script\\Wnd.lua:2: attempt to call global 'missing_function' (a nil "
                           "value)  (x"))
      << lines[1];
  EXPECT_EQ(lines[2], "    stack: dev\\Hall\\Script\\Wnd.lua:2 < dev\\Hall\\Script\\Wnd.lua:6");
  EXPECT_TRUE(Contains(folder.Lines("log.txt"),
                       "missing_function' (a nil value) [stack: dev\\Hall\\Script\\Wnd.lua:2 < "
                       "dev\\Hall\\Script\\Wnd.lua:6]"));
}

// A reload asked for while a packet callback runs (here from a frame that
// runs inside it) waits until the callback has returned.
TEST_F(AuthoringTest, AReloadDuringAPacketCallbackWaitsForItsEnd) {
  DevEnvironment dev("1");
  Install("Hall\\Script\\Main.lua\r\n", {{"Hall\\Script\\Main.luac", DevSource("x", false)}});
  CSHMainWnd* w = Open();
  static AuthoringTest* self = nullptr;
  self = this;
  lua_register(L(), "during_packet", [](lua_State*) {
    self->Key(Qt::Key_F5);
    CSHMainWnd::Existing()->Tick();
    return 0;
  });
  net::PacketHandle handle = net::RegisterPacket(std::make_unique<CGXPacket>(77));
  AppEvent packet{};
  packet.source = EVENT_PACKET;
  packet.payload = handle;
  EXPECT_TRUE(w->OnMessage(packet));
  net::DeletePacket(handle);
  EXPECT_EQ(Global("in_packet"), "1");
  EXPECT_EQ(Global("after_nested"), "1");
  w->Tick();
  EXPECT_EQ(Global("starts"), "2");
}

TEST_F(AuthoringTest, OutsideDevelopmentModeTheContentFolderAndF5DoNothing) {
  DevEnvironment dev("0");
  Install("Hall\\Script\\Main.lua\r\n", {{"Hall\\Script\\Main.luac", DevSource("archive", false)}});
  folder.Write("dev/Hall/Script/Main.lua", DevSource("dev", false));
  CSHMainWnd* w = Open();
  EXPECT_EQ(w->DevTools(), nullptr);
  EXPECT_EQ(Global("TEXT"), "archive");
  Key(Qt::Key_F5);
  w->Tick();
  EXPECT_EQ(Global("starts"), "1");
}

TEST_F(AuthoringTest, TheContentFolderIsASettingOfLocalIni) {
  DevEnvironment dev("");
  folder.Write("local.ini", "[Dev]\r\nEnable=1\r\nContent=work\\hall\\\r\n");
  Install("Hall\\Script\\Main.lua\r\n", {{"Hall\\Script\\Main.luac", DevSource("archive", false)}});
  folder.Write("work/hall/Hall/Script/Main.lua", DevSource("work", false));
  Open();
  EXPECT_EQ(Global("TEXT"), "work");
}

// An endless emitter's description, told apart by its emission.
std::string Description(std::int32_t emission) {
  std::string bytes(ParticleDescription::kSize, '\0');
  const float endless = ParticleSystem::kEndless;
  std::memcpy(bytes.data() + 4, &emission, sizeof emission);
  std::memcpy(bytes.data() + 8, &endless, sizeof endless);
  return bytes;
}

// The emission of the hall's particle system in global `name`, -1 when none.
std::int32_t Emission(lua_State* L, const char* name) {
  const ParticleSystem* system = ParticleManager::Current()->Find(std::stoi(LuaGlobal(L, name)));
  return system ? system->info.emission : -1;
}

std::string Png(QColor colour) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Sounds, particle files and pictures that only the content folder holds,
// named as a packed hall names them (sounds by GXGame.GetAppPath() ..
// name); F5 takes up the ones that changed.
TEST_F(AuthoringTest, TheContentFolderServesSoundsParticlesAndPicturesAndF5TakesUpChanges) {
  DevEnvironment dev("1");
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  OptionsData options;
  SoundManager sounds(options);
  const std::string hall =
      "l_GameWnd = {}\n"
      "function l_GameWnd:lf_InitWindow()\n"
      "  music = music or SHMusic.Create(GXGame.GetAppPath() .. 'Hall\\\\Sound\\\\tone.wav')\n"
      "  missing = SHMusic.Create(GXGame.GetAppPath() .. 'Hall\\\\Sound\\\\none.wav')\n"
      "  spark = SHParticle.AddPS('Hall\\\\Prop\\\\spark.psi', 'Hall\\\\Prop\\\\spark.png', '0,0,4,4', 2, 2)\n"
      "  SHParticle.FireAt(spark, 10, 10)\n"
      "  nospark = SHParticle.AddPS('Hall\\\\Prop\\\\none.psi', 'Hall\\\\Prop\\\\spark.png', '0,0,4,4', 2, 2)\n"
      "end\n"
      "function l_GameWnd:lf_BeginRender()\n"
      "  Spritekern.DrawImage('Hall\\\\Image\\\\pic.png', 0, 0)\n"
      "  return true\n"
      "end\n";
  Install("Hall\\Script\\Main.lua\r\n", {{"Hall\\Script\\Main.luac", hall}});
  std::filesystem::create_directories(folder / "dev/Hall/Sound");
  testsupport::WriteWav(folder / "dev/Hall/Sound/tone.wav", 200);
  folder.Write("dev/Hall/Prop/spark.psi", Description(30));
  folder.Write("dev/Hall/Prop/spark.png", Png(Qt::white));
  folder.Write("dev/Hall/Image/pic.png", Png(Qt::red));
  CSHMainWnd* w = Open();
  w->Tick();
  EXPECT_EQ(w->Engine()->ShownFrame().pixel(2, 2), QColor(Qt::red).rgba());
  ASSERT_EQ(Global("missing"), "nil");
  ASSERT_NE(Global("music"), "nil");
  const std::int32_t music = std::stoi(Global("music"));
  ASSERT_NE(sounds.Find(music), nullptr);
  EXPECT_NEAR(sounds.Find(music)->DurationMs(), 200, 5);
  ASSERT_NE(Global("spark"), "-1");
  EXPECT_EQ(Emission(L(), "spark"), 30);
  // What could not be read is a line naming it.
  EXPECT_EQ(Global("nospark"), "-1");
  const auto log = folder.Lines("log.txt");
  const std::string appPath = platform::ProgramFolderUtf8();
  EXPECT_TRUE(Contains(log, "SHMusic.Create: " + appPath + "Hall\\Sound\\none.wav: not found")) << log.size();
  EXPECT_TRUE(Contains(log, "SHParticle.AddPS: Hall\\Prop\\none.psi: not found"));

  // Changed on disk, taken up by F5: the picture drawn, the sound kept
  // under its id, the particle description of the next AddPS.
  folder.Write("dev/Hall/Image/pic.png", Png(Qt::green));
  testsupport::WriteWav(folder / "dev/Hall/Sound/tone.wav", 500);
  folder.Write("dev/Hall/Prop/spark.psi", Description(70));
  Key(Qt::Key_F5);
  w->Tick();
  w->Tick();
  EXPECT_EQ(w->Engine()->ShownFrame().pixel(2, 2), QColor(Qt::green).rgba());
  EXPECT_EQ(Global("music"), std::to_string(music));
  ASSERT_NE(sounds.Find(music), nullptr);
  EXPECT_NEAR(sounds.Find(music)->DurationMs(), 500, 5);
  EXPECT_EQ(Emission(L(), "spark"), 70);
  EXPECT_TRUE(Contains(folder.Lines("log.txt"), "reloading the hall scripts (changed: 1 pictures, 1 sounds)"));
}

// A Lua text literal of narrow bytes written as decimal escapes, so the
// literal itself does not depend on the source's code page.
std::string Escaped(const std::string& bytes) {
  std::string out = "'";
  for (unsigned char c : bytes) out += "\\" + std::to_string(c);
  return out + "'";
}

int RunGxp(const std::string& args) {
  const std::string command = std::string("'") + GX_GXP_TOOL + "' " + args + " > /dev/null 2>&1";
  return std::system(command.c_str());
}

// A UTF-8 source packed with and without --from-utf8: the converted one
// draws the same pixels as the text written in the code page's bytes.
TEST_F(AuthoringTest, APackConvertedFromUtf8DrawsTheRightChineseText) {
  const std::string chinese = "游戏大厅";
  const std::filesystem::path src = folder.Path() / "src";
  const std::string script = "TEXT = '" + chinese + "'\nREF = " + Escaped(Ansi(chinese.c_str())) +
                             "\nl_GameWnd = {}\n"
                             "function l_GameWnd:lf_BeginRender()\n"
                             "  Spritekern.FillRect(0, 0, 320, 200, 0xFF000000)\n"
                             "  Spritekern.DrawText(TEXT, 10, 10, 30, 0xFFFFFFFF)\n"
                             "  Spritekern.DrawText(REF, 10, 100, 30, 0xFFFFFFFF)\n"
                             "  return true\n"
                             "end\n";
  folder.Write("src/Hall/Script/GameWnd.ll", "Hall\\Script\\Main.lua\r\n");
  folder.Write("src/Hall/Script/Main.luac", script);
  const QRect drawn(10, 10, 200, 50), reference(10, 100, 200, 50);
  for (bool convert : {false, true}) {
    const std::filesystem::path archive = folder.Path() / "hall/Script/script.gxp";
    std::filesystem::create_directories(archive.parent_path());
    ASSERT_EQ(RunGxp(std::string("pack ") + (convert ? "--from-utf8 " : "") + "'" + archive.string() + "' '" +
                     src.string() + "'"),
              0);
    CSHMainWnd* w = Open(320, 200);
    w->Tick();
    const QImage frame = w->Engine()->ShownFrame().copy();
    if (convert) {
      SaveShot(frame, "gxp_from_utf8");
      EXPECT_EQ(Region(frame, drawn), Region(frame, reference));
      EXPECT_NE(Region(frame, drawn), Region(QImage(frame.size(), frame.format()), drawn)) << "nothing drawn";
    } else {
      EXPECT_NE(Region(frame, drawn), Region(frame, reference)) << "UTF-8 bytes read as CP936 are other characters";
    }
    CloseMainWindow();
  }
}

// The demo hall's own scripts and archives, the hall connection on a
// loopback listener that reads what the client sends. The picture
// connection has a listener of its own: the two connect side by side, so
// the order in which they arrive says nothing about which is which.
class DemoChatTest : public AuthoringTest {
 protected:
  void SetUp() override {
    const std::filesystem::path out = GX_TEST_CONTENT_OUT;
    const std::pair<const char*, const char*> archives[] = {
        {"hall_sound/sound.gxp", "hall/sound/sound.gxp"},      {"hall_image/image.gxp", "hall/Image/image.gxp"},
        {"script-1.0.0/script.gxp", "hall/Script/script.gxp"}, {"hall_ui/ui.gxp", "hall/UI/ui.gxp"},
        {"hall_prop/prop.gxp", "hall/prop/prop.gxp"},          {"hall.ini", "hall/hall.ini"}};
    for (const auto& [from, to] : archives) {
      std::filesystem::create_directories((folder.Path() / to).parent_path());
      std::filesystem::copy_file(out / from, folder.Path() / to);
    }
    listener_ = testsupport::BindLoopback(port_, 4);
    ASSERT_GE(listener_, 0);
    picListener_ = testsupport::BindLoopback(picPort_, 4);
    ASSERT_GE(picListener_, 0);
    CGXApp& app = CGXApp::GetInstance();
    app.hallAddress = "127.0.0.1";
    app.hallPort = port_;
    app.picAddress = "127.0.0.1";
    app.picPort = picPort_;
  }
  void TearDown() override {
    AuthoringTest::TearDown();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
    ::close(picListener_);
  }
  bool Accept() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) != 1) return false;
    client_ = ::accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  // The text of the next chat packet (1003: WCHAR 63 + 1 units), pressing
  // Enter until the hall's connection takes it; nothing by the deadline.
  std::optional<std::u16string> NextChat() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      Key(Qt::Key_Return);
      CSHMainWnd::Existing()->Tick();
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 100) == 1) {
        char bytes[4096];
        ssize_t n = ::recv(client_, bytes, sizeof bytes, 0);
        if (n <= 0) return std::nullopt;
        received_.append(bytes, std::size_t(n));
      }
      while (received_.size() >= 8) {
        std::uint32_t type = 0, length = 0;
        std::memcpy(&type, received_.data(), 4);
        std::memcpy(&length, received_.data() + 4, 4);
        if (received_.size() < 8 + length) break;
        std::string body = received_.substr(8, length);
        received_.erase(0, 8 + length);
        if (type != 1003) continue;
        std::u16string text;
        for (std::size_t k = 0; k + 1 < body.size(); k += 2) {
          char16_t unit = char16_t(std::uint8_t(body[k]) | (std::uint8_t(body[k + 1]) << 8));
          if (unit == 0) break;
          text.push_back(unit);
        }
        return text;
      }
    }
    return std::nullopt;
  }

  int listener_ = -1, client_ = -1, picListener_ = -1;
  std::uint16_t port_ = 0, picPort_ = 0;
  std::string received_;
};

TEST_F(DemoChatTest, CommittedAndTypedChineseReachTheChatPacket) {
  CSHMainWnd* w = Open(800, 600);
  ASSERT_NE(L(), nullptr);
  ASSERT_TRUE(Accept());
  // An input method commits a text.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("你好"));
  QApplication::sendEvent(Canvas(), &commit);
  auto chat = NextChat();
  ASSERT_TRUE(chat);
  EXPECT_EQ(*chat, u"你好");

  // Keys whose text is Chinese (a layout or a typing tool), and a Latin key.
  Key(Qt::Key_unknown, QStringLiteral("中"));
  Key(Qt::Key_unknown, QStringLiteral("文"));
  Key(Qt::Key_A, QStringLiteral("a"));
  chat = NextChat();
  ASSERT_TRUE(chat);
  EXPECT_EQ(*chat, u"中文a");
  w->Tick();
}

}  // namespace

namespace {

// A server's list of thousands of rooms: a frame draws, and a pointer
// tests, the cards the window shows (rows that start above its bottom),
// not the whole list.
TEST_F(DemoChatTest, AHugeRoomListDrawsOnlyTheCardsTheWindowShows) {
  Open(800, 600);  // rows at 180, 300, 420 and 540: 16 cards
  ASSERT_NE(L(), nullptr);
  RunLua(L(), R"(
    local list = {}
    for i = 1, 25943 do list[i] = { id = i, players = i % 100, name = "room " .. i } end
    Rooms.Set(list)
    local images, texts = 0, 0
    local image, text = Spritekern.DrawImage, Spritekern.DrawText
    Spritekern.DrawImage = function(...) images = images + 1 return image(...) end
    Spritekern.DrawText = function(...) texts = texts + 1 return text(...) end
    Rooms.Draw(0)
    Spritekern.DrawImage, Spritekern.DrawText = image, text
    drawn = images .. " " .. texts
    shown = Rooms.Shown()
    first = Rooms.HitTest(50 + 48, 180 + 48)
    last = Rooms.HitTest(50 + 3 * 106 + 48, 540 + 48)
  )");
  EXPECT_EQ(Global("shown"), "16");
  EXPECT_EQ(Global("drawn"), "16 32");  // a card, its name and its players
  EXPECT_EQ(Global("first"), "1");
  EXPECT_EQ(Global("last"), "16");
}

// The demo hall reloaded with F5: one set of buttons.
TEST_F(DemoChatTest, TheDemoHallSurvivesAReload) {
  DevEnvironment dev("1");
  CSHMainWnd* w = Open(800, 600);
  ASSERT_NE(L(), nullptr);
  RunLua(L(), "first = HALL_BUTTONS[1] count = #HALL_BUTTONS");
  ASSERT_NE(Global("first"), "nil");
  Key(Qt::Key_F5);
  w->Tick();
  RunLua(L(), "again = Spritekern.RemoveElement(first) now = #HALL_BUTTONS fresh = (HALL_BUTTONS[1] ~= first)");
  EXPECT_EQ(Global("again"), "false") << "the old buttons are gone";
  EXPECT_EQ(Global("now"), Global("count"));
  EXPECT_EQ(Global("fresh"), "true");
}

}  // namespace
