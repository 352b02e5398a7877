// The package's launcher (the built /usr/bin/hallclient script) against a
// small pristine folder in a scratch root whose client program records
// where it ran and with which arguments: the first copy, what a later start
// refreshes and keeps, and the inputs it must refuse.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = fs::file_time_type::clock;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Relative path -> content of every file under `root`.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFile(e.path());
  }
  return files;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("gx-launcher-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    const fs::path built = fs::path(std::getenv("GX_TEST_BINARY_DIR")) / "packaging" / "hallclient";
    ASSERT_TRUE(fs::is_regular_file(built)) << built;
    std::smatch m;
    const std::string script = ReadFile(built);
    ASSERT_TRUE(std::regex_search(script, m, std::regex("PROGRAM='([^']+)'")));
    program_ = m[1];
    launcher_ = dir_ / "root" / "usr" / "bin" / "hallclient";
    fs::create_directories(launcher_.parent_path());
    fs::copy_file(built, launcher_);
    fs::permissions(launcher_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    pristine_ = dir_ / "root" / "usr" / "lib" / "hallclient";
    WritePrograms();
    Write(pristine_ / "local.ini", "[Name]\r\nName=" + fs::path(program_).stem().string() + "\r\n");
    Write(pristine_ / "hall" / "Script" / "script.gxp", "hall scripts v1");
    Write(pristine_ / "hall" / "Script" / "game.ini", "[VERSION]\r\nversion=1.0.0\r\n");
    Write(pristine_ / "skin" / "login_bg.bmp", "skin v1");
    home_ = dir_ / "home";
    fs::create_directories(home_);
    user_ = home_ / ".local" / "share" / "hallclient";
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs the launcher with HOME set to the scratch home (and no
  // XDG_DATA_HOME unless given); `shell` wraps it (ulimit), `unset` names
  // variables taken out of the environment.
  int Launch(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv = {},
             const std::vector<std::string>& unset = {}, const std::string& shell = "") {
    std::vector<std::string> all;
    for (const std::string& name : unset) all.insert(all.end(), {"-u", name});
    if (!shell.empty()) all.insert(all.end(), {"/bin/sh", "-c", shell + "; exec \"$0\" \"$@\""});
    all.push_back(launcher_.string());
    all.insert(all.end(), args.begin(), args.end());
    std::map<std::string, std::string> env{{"HOME", home_.string()}, {"XDG_DATA_HOME", ""}};
    for (const auto& [k, v] : extraEnv) env[k] = v;
    fs::remove(output());
    Process p = Process::Start("/usr/bin/env", all, dir_, env, output());
    return p.Wait(60s);
  }
  // The client records its folder and its arguments, one a line.
  void WritePrograms() {
    Write(pristine_ / program_, "#!/bin/sh\n{ pwd -P; for a; do printf '%s\\n' \"$a\"; done; } > ran.txt\n");
    fs::permissions(pristine_ / program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    Write(pristine_ / "Update.exe", "updater v1");
  }
  fs::path output() const { return dir_ / "launcher.out"; }
  std::string Output() const { return ReadFile(output()); }
  // What the fake client saw, or empty when it did not run.
  std::string Ran(const fs::path& folder) const { return ReadFile(folder / "ran.txt"); }

  // Moves a file's time by `delta` from now.
  static void Age(const fs::path& file, std::chrono::seconds delta) { fs::last_write_time(file, Clock::now() + delta); }

  fs::path dir_, launcher_, pristine_, home_, user_;
  std::string program_;
};

TEST_F(LauncherTest, FirstStartCopiesTheWholeFolderAndRunsTheClientFromIt) {
  const auto pristineBefore = Tree(pristine_);
  ASSERT_EQ(Launch({"-n", "two words", "中文"}), 0) << Output();
  EXPECT_EQ(Ran(user_), fs::canonical(user_).string() + "\n-n\ntwo words\n中文\n");
  auto copied = Tree(user_);
  copied.erase("ran.txt");
  ASSERT_EQ(copied.count(".hallclient-pristine"), 1u);
  copied.erase(".hallclient-pristine");
  EXPECT_EQ(copied, pristineBefore);
  EXPECT_EQ(Tree(pristine_), pristineBefore);
  // The copy is the user's own, and no half-made folder is left beside it.
  EXPECT_EQ(fs::status(user_).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const auto& e : fs::directory_iterator(user_.parent_path())) {
    EXPECT_TRUE(e.path() == user_ || e.path().filename() == ".hallclient.lock") << e.path();
  }

  // XDG_DATA_HOME chooses the place; a second user gets a folder of their own.
  const fs::path other = dir_ / "other-data";
  ASSERT_EQ(Launch({}, {{"XDG_DATA_HOME", other.string()}}), 0) << Output();
  EXPECT_EQ(Ran(other / "hallclient"), fs::canonical(other / "hallclient").string() + "\n");
}

TEST_F(LauncherTest, ALaterStartRefreshesOnlyWhatThePackageChangedAndKeepsTheUsersFiles) {
  // Files the user's folder gets from the client and the updater.
  Write(pristine_ / "config.db", "pristine store");
  ASSERT_EQ(Launch({}), 0) << Output();
  Write(user_ / "config.db", "the user's accounts");
  Write(user_ / "info.db", "the user's options");
  Write(user_ / "log.txt", "the user's log");
  Write(user_ / "screen" / "shot.jpg", "the user's picture");
  Write(user_ / "DownLoad" / "file.bin", "the user's download");
  Write(user_ / "extra.dll", "brought by the updater");
  Age(user_ / "config.db", -3600s);
  Age(user_ / "log.txt", -3600s);

  // The package changes: a newer script group, skin, updater and stores.
  struct Case {
    std::string file, pristine, user;  // user: the content before; empty = none
    std::chrono::seconds userAge;      // the user's copy's time, from now
    std::string expected;
  };
  const std::vector<Case> cases = {
      // changed in the package, the user's copy is the one we made: refreshed
      {"hall/Script/script.gxp", "hall scripts v2", "", {}, "hall scripts v2"},
      // changed in the package, but the updater's copy is newer still: kept
      {"Update.exe", "updater v2", "updater v3 from the platform", 7200s, "updater v3 from the platform"},
      // new in the package: copied
      {"hall/Image/image.gxp", "images v2", "", {}, "images v2"},
      // the user's own files are never copied over
      {"config.db", "pristine store v2", "the user's accounts", -3600s, "the user's accounts"},
      {"info.db", "pristine options", "the user's options", -3600s, "the user's options"},
      {"log.txt", "pristine log", "the user's log", -3600s, "the user's log"},
      {"LOG.TXT", "pristine log in capitals", "", {}, ""},
      {"screen/shot.jpg", "pristine picture", "the user's picture", -3600s, "the user's picture"},
      {"DownLoad/file.bin", "pristine download", "the user's download", -3600s, "the user's download"},
  };
  for (const Case& c : cases) {
    Write(pristine_ / c.file, c.pristine);
    Age(pristine_ / c.file, 60s);
    if (!c.user.empty()) {
      Write(user_ / c.file, c.user);
      Age(user_ / c.file, c.userAge);
    }
  }
  // Not changed in the package: the user's (older, different) copy stays.
  Write(user_ / "skin" / "login_bg.bmp", "skin patched by the user");
  Age(user_ / "skin" / "login_bg.bmp", -7200s);
  // Deleted from the user's folder: restored.
  fs::remove(user_ / "local.ini");

  ASSERT_EQ(Launch({"-n"}), 0) << Output();
  EXPECT_EQ(Ran(user_), fs::canonical(user_).string() + "\n-n\n");
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFile(user_ / c.file), c.expected) << c.file;
    EXPECT_EQ(ReadFile(pristine_ / c.file), c.pristine) << c.file;
  }
  EXPECT_EQ(ReadFile(user_ / "skin" / "login_bg.bmp"), "skin patched by the user");
  EXPECT_EQ(ReadFile(user_ / "local.ini"), ReadFile(pristine_ / "local.ini"));
  EXPECT_EQ(ReadFile(user_ / "extra.dll"), "brought by the updater");

  // The folder now records the newer package: a refreshed file the user
  // then changes is not copied again.
  Write(user_ / "hall/Script/script.gxp", "patched after the refresh");
  Age(user_ / "hall/Script/script.gxp", -7200s);
  ASSERT_EQ(Launch({}), 0) << Output();
  EXPECT_EQ(ReadFile(user_ / "hall/Script/script.gxp"), "patched after the refresh");
}

// --help and --version are the launcher's own; everything else is the client's.
TEST_F(LauncherTest, AnswersHelpAndVersionItselfAndPassesTheRestOn) {
  const std::string version = [&] {
    std::smatch m;
    const std::string script = ReadFile(launcher_);
    return std::regex_search(script, m, std::regex("VERSION='([^']+)'")) ? m[1].str() : std::string("?");
  }();
  struct Case {
    std::vector<std::string> args;
    std::string says;  // on the launcher's output; empty: the client runs
  };
  const std::vector<Case> cases = {
      {{"--help"}, "usage: hallclient"},
      {{"-h"}, "usage: hallclient"},
      {{"--version"}, "hallclient " + version + "\n"},
      {{"--version", "-n"}, "hallclient " + version + "\n"},
      {{"--helpful"}, ""},
      {{"-n", "--help"}, ""},
      {{"-n", "--version"}, ""},
  };
  const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove_all(home_);
    fs::create_directories(home_);
    // Without a display too: answering needs none.
    ASSERT_EQ(Launch(c.args, {}, c.says.empty() ? std::vector<std::string>{} : noDisplay), 0) << Output();
    if (c.says.empty()) {
      std::string expected = fs::canonical(user_).string() + "\n";
      for (const std::string& a : c.args) expected += a + "\n";
      EXPECT_EQ(Ran(user_), expected);
    } else {
      EXPECT_NE(Output().find(c.says), std::string::npos) << Output();
      EXPECT_FALSE(fs::exists(user_)) << "nothing is made for an answer";
    }
  }
}

TEST_F(LauncherTest, BadInputIsRefusedWithAClearLineAndNothingIsLost) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    std::string shell;
    std::string message;  // a part of the error line
    bool userFolderMade;  // whether a user folder exists afterwards
  };
  const fs::path big = pristine_ / "hall" / "Image" / "image.gxp";
  const std::vector<Case> cases = {
      {"a folder that is not an installation",
       [&] { Write(user_ / "notes.txt", "someone else's"); },
       {},
       {},
       "",
       "is not a hallclient installation folder",
       true},
      {"no HOME and no XDG_DATA_HOME",
       [] {},
       {},
       {"HOME", "XDG_DATA_HOME"},
       "",
       "neither HOME nor XDG_DATA_HOME",
       false},
      {"a relative XDG_DATA_HOME", [] {}, {{"XDG_DATA_HOME", "data"}}, {}, "", "must be an absolute path", false},
      // Neither the client nor its updater could show a window.
      {"no display",
       [] {},
       {},
       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
       "",
       "no display to open windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)",
       false},
      {"a pristine folder without the client",
       [&] { fs::remove(pristine_ / program_); },
       {},
       {},
       "",
       "is incomplete (" + program_ + " is missing)",
       false},
      {"a pristine folder without the updater",
       [&] { fs::remove(pristine_ / "Update.exe"); },
       {},
       {},
       "",
       "is incomplete (Update.exe is missing)",
       false},
      // A full disk, as the copy sees it: writes beyond 64 KiB fail (with
      // an error, as on a full disk, not the signal).
      {"a disk that fills during the first copy",
       [&] { Write(big, std::string(1 << 20, 'x')); },
       {},
       {},
       "trap '' XFSZ; ulimit -f 128",
       "File too large; nothing was kept",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    fs::create_directories(home_);
    c.prepare();
    const auto before = fs::exists(user_) ? Tree(user_) : std::map<std::string, std::string>{};
    EXPECT_EQ(Launch({}, c.env, c.unset, c.shell), 1) << Output();
    const std::string out = Output();
    EXPECT_NE(out.find("hallclient: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(fs::exists(user_), c.userFolderMade);
    if (c.userFolderMade) {
      EXPECT_EQ(Tree(user_), before);
    }
    // Nothing half-made is left beside it.
    if (fs::exists(user_.parent_path())) {
      for (const auto& e : fs::directory_iterator(user_.parent_path())) {
        EXPECT_EQ(e.path().filename().string().rfind(".hallclient-partial", 0), std::string::npos) << e.path();
      }
    }
    // Put the pristine folder back for the next case.
    WritePrograms();
    fs::remove(big);
  }

  // An empty folder of that name is taken.
  fs::remove_all(home_);
  fs::create_directories(user_);
  ASSERT_EQ(Launch({}), 0) << Output();
  EXPECT_EQ(Ran(user_), fs::canonical(user_).string() + "\n");
}

}  // namespace
}  // namespace e2e
