/*
 * Runs a Python server script as a child process and steers it through pipes and files. The
 * child's first output line gives the port, and closing its input tells it to end. Faults and the
 * release signal go to it as files in the control folder, while its request and event logs are
 * read back from there. The constructor does not throw when the pipes or the spawn fail; it
 * returns early, before the process id is set.
 */
#include "support/fault_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace testsupport {

std::filesystem::path FaultServer::Script() { return FAULT_SERVER_SCRIPT; }

FaultServer::FaultServer(std::filesystem::path root, std::filesystem::path control)
    : root_(std::move(root)), control_(std::move(control)) {
  std::filesystem::create_directories(control_);
  int in[2];
  int out[2];
  // Close-on-exec keeps the original pipe ends out of the child, which gets just the copies made
  // as its descriptors 0 and 1. If it inherited in[1], it would hold its own input open and never
  // see it close.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string script = Script().string();
  const std::string rootText = root_.string();
  const std::string controlText = control_.string();
  char python[] = "python3";
  // The arguments point into the named strings above, which must therefore live until the spawn
  // has returned.
  std::vector<char*> argv{python, const_cast<char*>(script.c_str()), const_cast<char*>(rootText.c_str()),
                          const_cast<char*>(controlText.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  pid_ = pid;
  stdinFd_ = in[1];
  // The first line is the port.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls in steps of 100 ms so that the deadline is noticed even when the child stays silent. The
  // line may arrive in several pieces.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // The child closed its output, most likely by ending, so no port will follow.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Conversion stops at the newline: "40123\n" gives 40123. If nothing arrived, the port is 0.
  port_ = std::atoi(line.c_str());
}

FaultServer::~FaultServer() {
  if (stdinFd_ >= 0) ::close(stdinFd_);  // the server ends when its input closes
  if (pid_ > 0) {
    // The child has ten seconds to end by itself before it is killed. Either way waitpid collects
    // it, so no zombie process is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void FaultServer::SetFaults(const std::string& json) {
  // Written under another name and then renamed in the same folder, so a reader finds either the
  // old faults or the complete new ones, never half a file.
  const std::filesystem::path temp = control_ / "faults.json.new";
  WriteFile(temp, json);
  std::filesystem::rename(temp, control_ / "faults.json");
}

std::vector<FaultRequest> FaultServer::Requests() const {
  std::vector<FaultRequest> requests;
  std::istringstream in(ReadFile(control_ / "requests.log"));
  std::string line;
  while (std::getline(in, line)) {
    FaultRequest request;
    std::istringstream fields(line);
    // Fields are separated by tabs, and those missing at the end of a line stay empty: a line with
    // a path and one tab-separated range leaves the other two empty.
    std::getline(fields, request.path, '\t');
    std::getline(fields, request.range, '\t');
    std::getline(fields, request.ifRange, '\t');
    std::getline(fields, request.version, '\t');
    requests.push_back(request);
  }
  return requests;
}

std::vector<std::string> FaultServer::RequestedPaths() const {
  std::vector<std::string> paths;
  for (const FaultRequest& request : Requests()) paths.push_back(request.path);
  return paths;
}

bool FaultServer::WaitForStall(const std::string& path, std::chrono::milliseconds limit) const {
  // The space after the path keeps "/a" from matching a stall of "/a.dat".
  const std::string marker = "stall " + path + " ";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The log is searched before the deadline is checked, so even a limit of zero finds a stall that
  // is already logged.
  while (ReadFile(control_ / "events.log").find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void FaultServer::Release() { WriteFile(control_ / "release", "go"); }

}  // namespace testsupport
