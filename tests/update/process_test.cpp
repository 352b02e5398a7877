// The updater as real processes in a real install folder: its command line,
// a whole pass, and the replacement of its own program and library.
#include <gtest/gtest.h>

#include <thread>

#include "common/web_view_module.h"
#include "platform/paths.h"
#include "support/child_processes.h"
#include "support/scoped_env.h"
#include "support/wait.h"
#include "update/install_dir.h"
#include "update/replacement.h"
#include "process_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;

using ProcessTest = ProcessFixture;

TEST_F(ProcessTest, AWrongCommandLineOnlyTellsToStartFromTheHall) {
  ServePlatformGroups("1.0.0");
  for (const char* argument : {"", "-A", "-ab", "-n"}) {
    EXPECT_EQ(RunUpdater(argument), 0) << argument;
    ASSERT_TRUE(WaitForGroup(60s)) << argument;
    const std::string log = ErrorOutput();
    EXPECT_NE(log.find("message box: 错误 | 请通过大厅进入游戏!"), std::string::npos) << argument << ": " << log;
  }
  EXPECT_TRUE(server_->RequestedPaths().empty());
  EXPECT_TRUE(ClientStarts().empty());
}

TEST_F(ProcessTest, APlatformPassEndsByStartingTheClient) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\n");
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n"}) << ErrorOutput();
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini"}));
}

TEST_F(ProcessTest, TheUpdaterReplacesItsLibraryAndItself) {
  ServePlatformGroups("1.0.0");
  std::string verLua = ReadFile(Served("ver.lua"));
  verLua.replace(verLua.find("hall_script=1.0.0"), 17, "hall_script=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("hall/script/script.gxp", GroupArchive("new scripts"));
  WriteServed("verser.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  // Working copies of this build, marked so that the new ones can be told apart.
  const std::string newUpdater = ReadFile(UPDATE_PROGRAM) + "\nGX-NEW-UPDATER\n";
  const std::string newLibrary = ReadFile(WEBPULL_LIBRARY) + "\nGX-NEW-WEBPULL\n";
  WriteServed("update1.exe", newUpdater);
  WriteServed("Webpull1.dll", newLibrary);
  // A release's patch index (its one patch is for a file no client has).
  const std::string digest(64, 'a');
  WriteServed("PATCHES", "other.gxp " + digest + " other.gxp.from-aaaaaaaaaaaaaaaa.zst " + digest + " 10\n");

  // The old updater ends after it has started the new one, which runs a
  // whole pass of its own and starts the client.
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(120s)) << ErrorOutput();

  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n"}) << ErrorOutput();
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/PATCHES", "/update1.exe", "/Webpull1.dll",
                                      "/ver.lua", "/verser.ini", "/PATCHES", "/hall/script/script.gxp"}));
  EXPECT_TRUE(EntriesNamed("update1.exe").empty());
  EXPECT_TRUE(EntriesNamed("Webpull1.dll").empty());
  EXPECT_TRUE(EntriesNamed("~Webpull.dll").empty());
  ASSERT_EQ(EntriesNamed("update.exe").size(), 1u);
  // "Update.exe", as the client names it, is the new updater.
  EXPECT_EQ(ReadFile(platform::NativePathUtf8(Install("Update.exe").string())), newUpdater);
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), newLibrary);
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "update1.exe"), "2.0");
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "Webpull1.dll"), "2.0");
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), GroupArchive("new scripts"));
}

#ifdef GX_WEBVIEW_MODULE_PATH
// With the web view module beside it and pages wanted, the updater starts the
// web engine once its window is up, beside a pass already under way, and the
// pass ends as usual. As root it turns the engine's sandbox off (the sandbox
// refuses root and would end the program).
TEST_F(ProcessTest, TheBannersWebEngineStartsBesideARunningPass) {
  fs::copy_file(GX_WEBVIEW_MODULE_PATH, Install(common::kWebViewModuleFile));
  ServePlatformGroups("1.0.0");
  const std::string big(1 << 20, 'b');
  WriteServed("verser.ini", "[vers]\r\nbig.dat=2.0\r\n");
  WriteServed("big.dat", big);
  server_->HoldAfter("/big.dat", 64 * 1024);
  pid_t pid = 0;
  {
    testsupport::ScopedEnv banner("GX_WEB_BANNER", "1");
    testsupport::ScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", nullptr);
    pid = StartUpdater("-a");
  }
  EXPECT_TRUE(testsupport::WaitFor([&] { return !testsupport::ChildrenNamed(pid, "QtWebEngine").empty(); }, 60s))
      << ErrorOutput();
  server_->ReleaseHeld();
  EXPECT_EQ(WaitForUpdater(pid, "Update.exe -a"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  const std::string err = ErrorOutput();
  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n"}) << err;
  EXPECT_EQ(ReadFile(Install("big.dat")), big);
  EXPECT_EQ(err.find("web pages are not shown"), std::string::npos) << err;
  EXPECT_EQ(err.find("Running as root without --no-sandbox"), std::string::npos) << err;
}
#endif

// The new updater's first step, on its own: started as "update1.exe" (here
// with an argument that then stops it), it takes the place of "update.exe"
// and removes the leftovers of the swap, or leaves all as it is when there
// is no "update.exe" to replace.
struct SelfMoveCase {
  const char* name;
  bool oldUpdater;  // an "Update.exe" to be replaced
  bool moved;
};
void PrintTo(const SelfMoveCase& c, std::ostream* os) { *os << c.name; }

class SelfMoveTest : public ProcessTest, public ::testing::WithParamInterface<SelfMoveCase> {};

TEST_P(SelfMoveTest, TheNewUpdaterTakesTheOldOnesName) {
  const SelfMoveCase& c = GetParam();
  fs::remove(Install("Update.exe"));
  if (c.oldUpdater) WriteInstall("Update.exe", "old updater");
  fs::copy_file(UPDATE_PROGRAM, Install("update1.exe"));
  WriteInstall("Webpull1.dll", "new library");
  WriteInstall("~Webpull.dll", "old library");

  EXPECT_EQ(RunUpdater("-x", "update1.exe"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  // The command line is looked at after the move, and it is refused.
  EXPECT_NE(ErrorOutput().find("message box: 错误 | 请通过大厅进入游戏!"), std::string::npos) << ErrorOutput();
  EXPECT_EQ(EntriesNamed("update1.exe").empty(), c.moved);
  EXPECT_EQ(EntriesNamed("Webpull1.dll").empty(), c.moved);
  // With "Webpull.dll" in place, a left-over old copy is removed either way.
  EXPECT_TRUE(EntriesNamed("~Webpull.dll").empty());
  if (c.moved) {
    // Renamed over the old program, whose spelling of the name it keeps.
    EXPECT_EQ(EntriesNamed("update.exe"), std::vector<std::string>{"Update.exe"});
    EXPECT_EQ(ReadFile(Install("Update.exe")), ReadFile(UPDATE_PROGRAM));
  } else {
    EXPECT_TRUE(EntriesNamed("update.exe").empty());
  }
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), ReadFile(WEBPULL_LIBRARY));
  EXPECT_TRUE(server_->RequestedPaths().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SelfMoveTest,
                         ::testing::Values(SelfMoveCase{"replaces_update_exe", true, true},
                                           SelfMoveCase{"nothing_to_replace", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The old updater's last step, run in this process on a real install
// folder: the library swap and the start of "update1.exe" with "-a" in the
// install folder (a script here that records how it was started).
struct SwapCase {
  const char* name;
  bool newLibrary;         // "Webpull1.dll" was fetched
  bool leftOver;           // a "~Webpull.dll" of an earlier swap is still there
  const char* inUse;       // content of "Webpull.dll" afterwards
  const char* movedAside;  // content of "~Webpull.dll" afterwards ("" none)
  bool newLibraryRemains;  // "Webpull1.dll" is still there
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class LibrarySwapTest : public InstallFixture, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(LibrarySwapTest, SwapsTheLibraryAndStartsTheNewUpdater) {
  const SwapCase& c = GetParam();
  WriteInstall("Webpull.dll", "library in use");
  if (c.newLibrary) WriteInstall("Webpull1.dll", "new library");
  if (c.leftOver) WriteInstall("~Webpull.dll", "left over");
  WriteInstall("update1.exe",
               "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$(pwd)\" >> '" + (base_ / "new_updater.txt").string() + "'\n");
  fs::permissions(Install("update1.exe"), fs::perms::owner_all);

  update::ReplaceLibraryAndStart();
  ASSERT_TRUE(WaitForChildrenToEnd());

  EXPECT_EQ(ReadLines(base_ / "new_updater.txt"), std::vector<std::string>{"-a|" + fs::canonical(install_).string()});
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), c.inUse);
  EXPECT_EQ(ReadFile(Install("~Webpull.dll")), c.movedAside);
  EXPECT_EQ(fs::exists(Install("Webpull1.dll")), c.newLibraryRemains);
  EXPECT_TRUE(ClientStarts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySwapTest,
    ::testing::Values(SwapCase{"swap", true, false, "new library", "library in use", false},
                      // The copy left by an earlier swap is removed first, so the new library goes in.
                      SwapCase{"left_over_is_cleared_first", true, true, "new library", "library in use", false},
                      // Without a new library the one in use stays where it is.
                      SwapCase{"no_new_library", false, false, "library in use", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
