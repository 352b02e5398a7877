// The packages as a player gets them: scripts/package.sh builds both from
// this build, they are unpacked into a scratch root, and the launcher runs
// the whole chain (updater, client, login, hall) offscreen from a per-user
// folder against the development platform of the devtools package.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct FileState {
  std::string content;
  fs::file_time_type time;
  bool operator==(const FileState&) const = default;
};
// Every file under `root` with its content and time.
std::map<std::string, FileState> Snapshot(const fs::path& root) {
  std::map<std::string, FileState> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = {ReadFile(e.path()), e.last_write_time()};
  }
  return files;
}

int RunToEnd(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir, const fs::path& log) {
  return Process::Start(program, args, dir, {}, log).Wait(240s);
}

fs::path OnlyFile(const fs::path& dir, const std::string& prefix) {
  fs::path found;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) found = e.path();
  }
  return found;
}

int Count(const std::vector<std::string>& lines, const std::string& text) {
  return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

TEST(PackageE2E, ThePlayerPackageMakesAFolderPerUserThatPlaysAndIsRefreshed) {
  const fs::path dir = fs::temp_directory_path() / ("gx-package-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "debs");
  const fs::path source = std::getenv("GX_TEST_SOURCE_DIR");
  ASSERT_EQ(RunToEnd("/bin/bash",
                     {(source / "scripts" / "package.sh").string(), "--build-dir", GX_E2E_BINARY_DIR, "--no-build",
                      "--out", (dir / "debs").string()},
                     dir, dir / "package.log"),
            0)
      << ReadFile(dir / "package.log");
  const fs::path player = OnlyFile(dir / "debs", "hallclient_"),
                 devtools = OnlyFile(dir / "debs", "hallclient-devtools_");
  ASSERT_FALSE(player.empty());
  ASSERT_FALSE(devtools.empty());
  const fs::path root = dir / "root";
  for (const fs::path& deb : {player, devtools}) {
    ASSERT_EQ(RunToEnd("/usr/bin/dpkg", {"-x", deb.string(), root.string()}, dir, dir / "dpkg.log"), 0)
        << ReadFile(dir / "dpkg.log");
  }
  const fs::path pristine = root / "usr" / "lib" / "hallclient";
  // The desktop files validate cleanly, and the icon comes in every size.
  const fs::path share = root / "usr" / "share";
  const fs::path desktop = OnlyFile(share / "applications", ""), metainfo = OnlyFile(share / "metainfo", "");
  EXPECT_EQ(RunToEnd("/usr/bin/desktop-file-validate", {desktop.string()}, dir, dir / "desktop.log"), 0);
  EXPECT_EQ(ReadFile(dir / "desktop.log"), "");
  EXPECT_NE(ReadFile(desktop).find("Categories=Game;"), std::string::npos);
  EXPECT_EQ(RunToEnd("/usr/bin/appstreamcli", {"validate", "--no-net", metainfo.string()}, dir, dir / "metainfo.log"),
            0)
      << ReadFile(dir / "metainfo.log");
  EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/scalable/apps/hallclient.svg"));
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    // The PNG header's width and height (big-endian, bytes 16 to 23).
    const std::string png = ReadFile(share / "icons/hicolor" / folder / "apps/hallclient.png");
    ASSERT_GE(png.size(), 24u) << size;
    auto at = [&](int i) {
      return int(std::uint8_t(png[i])) << 24 | int(std::uint8_t(png[i + 1])) << 16 |
             int(std::uint8_t(png[i + 2])) << 8 | int(std::uint8_t(png[i + 3]));
    };
    EXPECT_EQ(at(16), size);
    EXPECT_EQ(at(20), size);
  }
  // The player's package carries no development platform or demo accounts.
  EXPECT_FALSE(fs::exists(pristine / "platform"));
  EXPECT_FALSE(fs::exists(pristine / "tools"));

  Platform platform(root / "usr" / "lib" / "hallclient-devtools");
  ASSERT_TRUE(platform.Ready());
  {
    // The pristine folder names this platform and logs in by itself.
    DemoFolder content(pristine);
    content.UsePlatform(platform);
    content.SetHall(1000, 5);
    content.SetAutoLogin("demo", "demo123");
    fs::remove_all(pristine / "run");
  }
  const fs::path home = dir / "home", user = home / ".local" / "share" / "hallclient";
  const fs::path client = user / "GXHall.exe", updater = user / "Update.exe";
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::map<std::string, std::string> env{{"HOME", home.string()},
                                               {"XDG_DATA_HOME", ""},
                                               {"QT_QPA_PLATFORM", "offscreen"},
                                               {"GX_UNATTENDED", "1"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"GX_WEB_BANNER", "0"},
                                               {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                               {"GX_OPEN_COMMAND", "/bin/true"},
                                               {"QTWEBENGINE_DISABLE_SANDBOX", "1"}};
  auto play = [&](const std::string& log, int logins) {
    Process launcher = Process::Start(root / "usr" / "bin" / "hallclient", {}, dir, env, dir / log);
    // The launcher becomes the client, which hands over to the updater and ends.
    EXPECT_EQ(launcher.Wait(60s), 0) << ReadFile(dir / log);
    EXPECT_TRUE(WaitFor([&] { return Count(platform.Record(), "login account=demo result=ok") == logins; }, 120s))
        << ReadFile(dir / log);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(user / "log.txt").find("hall: quit") != std::string::npos; }, 60s));
    EXPECT_TRUE(WaitFor([&] { return !AnyRunning(client) && !AnyRunning(updater); }, 30s));
  };

  // First start: the folder is made, the updater runs from it and brings
  // the newer hall scripts there, the client logs in and saves its store there.
  auto before = Snapshot(pristine);
  const auto started = fs::file_time_type::clock::now();
  play("first.log", 1);
  ASSERT_TRUE(fs::is_regular_file(user / ".hallclient-pristine"));
  EXPECT_GE(Count(platform.Record(), "get path=/hall/script/script.gxp status=200"), 1);
  EXPECT_NE(ReadFile(user / "hall" / "Script" / "game.ini").find("version=1.0.1"), std::string::npos);
  EXPECT_NE(ReadFile(pristine / "hall" / "Script" / "game.ini").find("version=1.0.0"), std::string::npos);
  EXPECT_GE(fs::last_write_time(user / "config.db"), started);
  EXPECT_TRUE(fs::exists(user / "net.txt"));
  EXPECT_TRUE(Snapshot(pristine) == before) << "the pristine folder changed";

  // A newer package: a changed reg.ini and a new default store. The first is
  // refreshed; the user's store and the updater's hall scripts stay.
  const std::string regIni = ReadFile(pristine / "reg.ini") + "; newer package\r\n";
  std::ofstream(pristine / "reg.ini", std::ios::binary | std::ios::trunc) << regIni;
  std::ofstream(pristine / "config.db", std::ios::binary | std::ios::trunc) << "a store of the newer package";
  for (const char* name : {"reg.ini", "config.db"}) {
    fs::last_write_time(pristine / name, fs::file_time_type::clock::now() + 1min);
  }
  before = Snapshot(pristine);
  play("second.log", 2);
  EXPECT_EQ(ReadFile(user / "reg.ini"), regIni);
  EXPECT_NE(ReadFile(user / "config.db"), "a store of the newer package");
  EXPECT_NE(ReadFile(user / "hall" / "Script" / "game.ini").find("version=1.0.1"), std::string::npos);
  EXPECT_EQ(Count(platform.Record(), "get path=/hall/script/script.gxp status=200"), 1);
  EXPECT_TRUE(Snapshot(pristine) == before) << "the pristine folder changed";

  platform.Stop();

  // The demo's home page is on loopback: no homepage is published.
  EXPECT_EQ(RunToEnd("/usr/bin/dpkg-deb", {"-f", player.string()}, dir, dir / "control.log"), 0);
  EXPECT_NE(ReadFile(dir / "control.log").find("Package: hallclient"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "control.log").find("Homepage:"), std::string::npos) << ReadFile(dir / "control.log");
  EXPECT_EQ(ReadFile(share / "metainfo" / metainfo.filename()).find("127.0.0.1"), std::string::npos);

  // The packaged gxdevserver keeps what it writes in the user's state
  // folder, seeded from the package's accounts; the package's files stay.
  const fs::path packaged = root / "usr" / "lib" / "hallclient-devtools" / "platform";
  const auto packagedBefore = Snapshot(packaged);
  const fs::path state = dir / "state" / "hallclient-devtools";
  Process devserver = Process::Start(root / "usr" / "bin" / "gxdevserver",
                                     {"--login-port", "0", "--reg-port", "0", "--hall-port", "0", "--game-port", "0",
                                      "--pic-port", "0", "--http-port", "0", "--lifetime", "60"},
                                     dir, {{"XDG_STATE_HOME", (dir / "state").string()}}, dir / "devserver.log");
  EXPECT_TRUE(WaitFor([&] { return ReadFile(dir / "devserver.log").find("ready\n") != std::string::npos; }, 30s))
      << ReadFile(dir / "devserver.log");
  EXPECT_EQ(ReadFile(state / "accounts.txt"), ReadFile(packaged / "accounts.txt"));
  EXPECT_EQ(fs::status(state / "accounts.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(state / "record.txt"));
  ::kill(devserver.Pid(), SIGTERM);
  EXPECT_EQ(devserver.Wait(30s), 0);
  EXPECT_TRUE(Snapshot(packaged) == packagedBefore) << "the packaged platform folder changed";

  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace e2e
