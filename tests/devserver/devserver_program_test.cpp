// The gxdevserver program: its command line and the port lines scripts read.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_client.h"

// Runs the server program as a child process and judges it by what a script can see: the lines on
// its standard output, its exit code and its record file. Spawn starts the child with its output
// on a pipe, the tests read the port lines from there, and Wait collects the exit code after a
// SIGTERM or an early refusal. A started child needs both Wait and fclose, or a dead process and
// an open descriptor stay behind.
extern char** environ;

namespace {

// A pid of -1 means that nothing was started; out is null when there was no pipe either.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(std::vector<std::string> args) {
  args.insert(args.begin(), GXDEVSERVER_PROGRAM);
  std::vector<char*> argv;
  // Taken only after the program name is inserted, because that insertion can move the strings
  // these pointers refer to.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  Child run;
  if (posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent has closed its own write end by now, so reading ends when the child exits instead
  // of blocking for ever.
  run.out = ::fdopen(fds[0], "r");
  return run;
}

// Gives the exit code, or the negated signal number: a child killed by SIGTERM yields -15, so a 0
// proves that it handled the signal and ended normally.
int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(DevServerProgram, PrintsItsPortsAndStopsOnSignal) {
  auto dir = std::filesystem::temp_directory_path() / ("gxdev-prog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "www");
  std::ofstream(dir / "accounts.txt") << "demo\tdemo123\t演示\n";
  Child run = Spawn({"--accounts", (dir / "accounts.txt").string(), "--record", (dir / "record.txt").string(),
                     "--http-root", (dir / "www").string(), "--lifetime", "60"});
  ASSERT_GT(run.pid, 0);
  std::map<std::string, int> ports;
  char line[256];
  bool ready = false;
  while (std::fgets(line, sizeof line, run.out)) {
    std::string l(line);
    if (l == "ready\n") {
      ready = true;
      break;
    }
    auto space = l.find(' '), colon = l.rfind(':');
    ASSERT_NE(colon, std::string::npos) << l;
    EXPECT_EQ(l.substr(space + 1, colon - space - 1), "127.0.0.1");
    ports[l.substr(0, space)] = std::atoi(l.c_str() + colon + 1);
  }
  ASSERT_TRUE(ready);
  // A name that was not printed is inserted here with port 0 and fails the check.
  for (const char* name : {"login", "reg", "hall", "game", "pic", "http"}) EXPECT_GT(ports[name], 0) << name;
  TestClient hall;
  ASSERT_TRUE(hall.Connect(std::uint16_t(ports["hall"])));
  auto demand = hall.Receive();
  ASSERT_TRUE(demand);
  EXPECT_EQ(demand->type, protocol::kIdentifyDemand);
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(Wait(run.pid), 0);
  std::fclose(run.out);
  auto record = ReadLines(dir / "record.txt");
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.front(), "event conn=hall connected");
  std::filesystem::remove_all(dir);
}

TEST(DevServerProgram, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                          // no accounts file
      {"--accounts", "a.txt", "--drop", "never"},  // unknown step
      {"--accounts", "a.txt", "--login-port", "70000"},
      {"--accounts", "a.txt", "--bogus"},
      {"--accounts"},
  };
  for (const auto& args : cases) {
    Child run = Spawn(args);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Wait(run.pid), 2);
    std::fclose(run.out);
  }
}

TEST(DevServerProgram, ReportsATakenPort) {
  auto dir = std::filesystem::temp_directory_path() / ("gxdev-taken-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The accounts file named here is not created, and the server starts all the same.
  Child first =
      Spawn({"--accounts", (dir / "a.txt").string(), "--record", (dir / "r1.txt").string(), "--lifetime", "30"});
  char line[256];
  ASSERT_TRUE(std::fgets(line, sizeof line, first.out));
  std::string l(line);
  std::string port = l.substr(l.rfind(':') + 1);
  // Drops the line break, leaving only the digits for the second server's command line.
  port.pop_back();
  Child second =
      Spawn({"--accounts", (dir / "a.txt").string(), "--record", (dir / "r2.txt").string(), "--login-port", port});
  // A taken port ends with 1, which scripts can tell from the 2 for bad arguments.
  EXPECT_EQ(Wait(second.pid), 1);
  std::fclose(second.out);
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(Wait(first.pid), 0);
  std::fclose(first.out);
  std::filesystem::remove_all(dir);
}

}  // namespace
