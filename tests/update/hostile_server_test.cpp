// The installed updater against a server whose every answer is random
// (hostile_http_server.py, seeded): whatever it sends, the updater does
// not crash, installs no group archive that the client could not open and
// nothing at all that a release's signature does not vouch for, and ends
// with code 0 on SIGTERM.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/codepage.h"
#include "update/archive_check.h"
#include "update/install_dir.h"
#include "process_fixture.h"

extern char** environ;

namespace updatetest {
namespace {

using namespace std::chrono_literals;

// How long each run lets the server answer before the stop request.
constexpr auto kRunTime = 20s;

// The script as a child process on a loopback port.
class HostileServer {
 public:
  HostileServer(const fs::path& root, int seed) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args{"python3", HOSTILE_SERVER_SCRIPT, root.string(), std::to_string(seed)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::FILE* portLine = ::fdopen(out[0], "r");
    char line[32] = {};
    if (rc == 0 && portLine && std::fgets(line, sizeof line, portLine)) port_ = std::atoi(line);
    if (portLine) std::fclose(portLine);
  }
  ~HostileServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Running() const { return port_ > 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct HostileCase {
  int seed;
  bool signedRelease;  // update.ini names a key: nothing unsigned may be installed
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.seed << (c.signedRelease ? "_signed" : ""); }

class HostileServerTest : public ProcessFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileServerTest, RandomAnswersNeverInstallWhatTheChecksRefuse) {
  const HostileCase& c = GetParam();
  // A release with a new listed file and two newer groups, over an
  // installation whose groups are whole archives.
  ServePlatformGroups("1.0.0");
  std::string verLua = ReadFile(Served("ver.lua"));
  for (const char* key : {"hall_ui", "hall_script"}) {
    verLua.replace(verLua.find(std::string(key) + "=1.0.0"), std::string(key).size() + 6, std::string(key) + "=1.0.1");
  }
  WriteServed("ver.lua", verLua);
  WriteServed("verser.ini", "[vers]\r\nc.dll=2.0\r\n");
  WriteServed("c.dll", "new c");
  WriteInstall("c.dll", "old c");
  WriteInstall("vercli.ini", "[vers]\r\nc.dll=1.0\r\n");
  for (const GroupDir& group : PlatformGroups()) {
    const std::string name = group.dir.substr(group.dir.find('/') + 1);
    WriteInstall(group.dir + "/" + name + ".gxp", GroupArchive("old " + group.key));
    WriteServed(group.dir + "/" + name + ".gxp", GroupArchive("new " + group.key, 3000));
  }
  HostileServer server(served_, c.seed);
  ASSERT_TRUE(server.Running());
  // Anything signed would do: the random server never sends its signature.
  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + server.Address() + "\r\n" +
                                 (c.signedRelease ? "[Update]\r\nPublicKey=" + std::string(64, '7') + "\r\n" : ""));

  const pid_t pid = StartUpdater("-a");
  // Runs for the whole time unless it ends by itself (all of it came).
  int status = 0;
  const bool ended = testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kRunTime);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!ended) {
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto asked = std::chrono::steady_clock::now();
    code = WaitForUpdater(pid, "Update.exe -a");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  }
  ASSERT_TRUE(WaitForGroup(60s));
  const std::string log = ErrorOutput();
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;

  for (const GroupDir& group : PlatformGroups()) {
    const std::string name = group.dir.substr(group.dir.find('/') + 1);
    const fs::path archive = Install(group.dir + "/" + name + ".gxp");
    const std::string bytes = ReadFile(archive);
    const std::string version = update::ReadIniValue(Install(group.dir + "/game.ini"), "VERSION", "version");
    if (c.signedRelease || bytes == GroupArchive("old " + group.key)) {
      EXPECT_EQ(bytes, GroupArchive("old " + group.key)) << group.key;
      EXPECT_EQ(version, "1.0.0") << group.key;
      continue;
    }
    std::string why;
    EXPECT_TRUE(update::IsWholeArchive(archive, &why)) << group.key << ": " << why;
  }
  if (c.signedRelease) {
    EXPECT_EQ(ReadFile(Install("c.dll")), "old c");
    EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "c.dll"), "1.0");
    EXPECT_TRUE(ClientStarts().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileServerTest,
                         ::testing::Values(HostileCase{1, false}, HostileCase{2, false}, HostileCase{3, true}),
                         [](const auto& info) {
                           return "seed_" + std::to_string(info.param.seed) +
                                  (info.param.signedRelease ? "_signed" : "");
                         });

}  // namespace
}  // namespace updatetest
