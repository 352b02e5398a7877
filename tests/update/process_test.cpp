// The updater as real processes in a real install folder: its command line,
// a whole pass, and the replacement of its own program and library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/paths.h"
#include "update/install_dir.h"
#include "update/replacement.h"
#include "update_fixture.h"

extern char** environ;

namespace updatetest {
namespace {

using namespace std::chrono_literals;

class ProcessTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    // Programs the updater starts outlive it; as their subreaper this test
    // can wait for each of them and, should one hang, end it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    fs::copy_file(UPDATE_PROGRAM, Install("Update.exe"));
    fs::copy_file(WEBPULL_LIBRARY, Install("Webpull.dll"));
  }

  void TearDown() override {
    if (group_ > 0 && !WaitForGroup(1s)) ::kill(-group_, SIGKILL);
    WaitForGroup(10s);
    InstallFixture::TearDown();
  }

  // Runs `program` of the install folder there, as the leader of a process
  // group that every program it starts joins, and waits (bounded) for it to
  // end. Its standard error goes to `errFile` (children write there too).
  int RunUpdater(const std::string& argument, const std::string& program = "Update.exe",
                 const std::string& errFile = "update_err.txt") {
    const std::string path = Install(program).string();
    const std::string errPath = (base_ / errFile).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, install_.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << path << ": " << rc;
      return -1;
    }
    group_ = pid;
    int status = 0;
    const bool ended = WaitFor(
        [&] {
          const pid_t done = ::waitpid(pid, &status, WNOHANG);
          return done == pid || (done < 0 && errno != EINTR);
        },
        120s);
    if (!ended) {
      ADD_FAILURE() << program << " " << argument << " did not end";
      ::kill(-group_, SIGKILL);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Waits (bounded) until every program of the updater's group has ended,
  // reaping those that were handed to this test when their parent ended.
  bool WaitForGroup(std::chrono::milliseconds limit) {
    if (group_ <= 0) return true;
    return WaitFor(
        [&] {
          int status = 0;
          while (::waitpid(-group_, &status, WNOHANG) > 0) {
          }
          return ::kill(-group_, 0) != 0 && errno == ESRCH;
        },
        limit);
  }

  std::string ErrorOutput(const std::string& errFile = "update_err.txt") const { return ReadFile(base_ / errFile); }

  // Entries of the install folder whose name equals `name` ignoring case.
  std::vector<std::string> EntriesNamed(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(install_)) {
      const std::string n = entry.path().filename().string();
      if (update::EqualsNoCase(n, name)) found.push_back(n);
    }
    return found;
  }

  pid_t group_ = 0;
};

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
  WriteServed("hall/script/script.gxp", "new scripts");
  WriteServed("verser.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  // Working copies of this build, marked so that the new ones can be told apart.
  const std::string newUpdater = ReadFile(UPDATE_PROGRAM) + "\nGX-NEW-UPDATER\n";
  const std::string newLibrary = ReadFile(WEBPULL_LIBRARY) + "\nGX-NEW-WEBPULL\n";
  WriteServed("update1.exe", newUpdater);
  WriteServed("Webpull1.dll", newLibrary);

  // The old updater ends after it has started the new one, which runs a
  // whole pass of its own and starts the client.
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(120s)) << ErrorOutput();

  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n"}) << ErrorOutput();
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/update1.exe", "/Webpull1.dll", "/ver.lua",
                                      "/verser.ini", "/hall/script/script.gxp"}));
  EXPECT_TRUE(EntriesNamed("update1.exe").empty());
  EXPECT_TRUE(EntriesNamed("Webpull1.dll").empty());
  EXPECT_TRUE(EntriesNamed("~Webpull.dll").empty());
  ASSERT_EQ(EntriesNamed("update.exe").size(), 1u);
  // "Update.exe", as the client names it, is the new updater.
  EXPECT_EQ(ReadFile(platform::NativePathUtf8(Install("Update.exe").string())), newUpdater);
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), newLibrary);
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "update1.exe"), "2.0");
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "Webpull1.dll"), "2.0");
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), "new scripts");
}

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
  EXPECT_EQ(EntriesNamed("~Webpull.dll").empty(), c.moved);
  if (c.moved) {
    EXPECT_EQ(EntriesNamed("update.exe"), std::vector<std::string>{"update.exe"});
    EXPECT_EQ(ReadFile(Install("update.exe")), ReadFile(UPDATE_PROGRAM));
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
  bool newLibrary;   // "Webpull1.dll" was fetched
  bool leftOver;     // a "~Webpull.dll" of an earlier swap is still there
  const char* inUse;         // content of "Webpull.dll" afterwards
  const char* movedAside;    // content of "~Webpull.dll" afterwards ("" none)
  bool newLibraryRemains;    // "Webpull1.dll" is still there
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class LibrarySwapTest : public InstallFixture, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(LibrarySwapTest, SwapsTheLibraryAndStartsTheNewUpdater) {
  const SwapCase& c = GetParam();
  WriteInstall("Webpull.dll", "library in use");
  if (c.newLibrary) WriteInstall("Webpull1.dll", "new library");
  if (c.leftOver) WriteInstall("~Webpull.dll", "left over");
  WriteInstall("update1.exe", "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$(pwd)\" >> '" +
                                  (base_ / "new_updater.txt").string() + "'\n");
  fs::permissions(Install("update1.exe"), fs::perms::owner_all);

  update::ReplaceLibraryAndStart();
  ASSERT_TRUE(WaitForChildrenToEnd());

  EXPECT_EQ(ReadLines(base_ / "new_updater.txt"),
            std::vector<std::string>{"-a|" + fs::canonical(install_).string()});
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), c.inUse);
  EXPECT_EQ(ReadFile(Install("~Webpull.dll")), c.movedAside);
  EXPECT_EQ(fs::exists(Install("Webpull1.dll")), c.newLibraryRemains);
  EXPECT_TRUE(ClientStarts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySwapTest,
    ::testing::Values(SwapCase{"swap", true, false, "new library", "library in use", false},
                      // Both moves fail; the new updater's first step removes both extra files.
                      SwapCase{"left_over_blocks_the_swap", true, true, "library in use", "left over", true},
                      // Without a new library the one in use stays where it is.
                      SwapCase{"no_new_library", false, false, "library in use", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
