// Starting programs the way the platform's shell does, on posix_spawn.
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kStarted = 42;  // any result above 32 means success
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;

int ResultFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case ENOEXEC:
      return kNoAssociation;
    default:
      return kAccessDenied;
  }
}

// A child nobody waits for is reaped by a small thread of its own, so it
// does not stay a zombie; children whose id was asked for are the caller's.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int Spawn(const std::string& program, bool searchPath, const std::vector<std::string>& args, const std::string& folder,
          int* processId) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Like the platform's shell, the child inherits no handles but the standard
  // three: a connection's socket must not stay open in the program we start.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with no signal blocked and every handler at its default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ResultFor(rc);
  if (processId) {
    *processId = pid;
  } else {
    ReapLater(pid);
  }
  return kStarted;
}

bool Exists(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path FindProgram(const std::filesystem::path& program) {
  std::filesystem::path native = NativePathUtf8(program.string());
  if (native.empty()) return {};
  if (Exists(native)) return native;
  const std::string name = native.string();
  if (name.find('/') != std::string::npos) return {};
  std::filesystem::path inProgramFolder = NativePathUtf8(ProgramFolderUtf8() + name);
  if (Exists(inProgramFolder)) return inProgramFolder;
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // an empty entry would be the current folder, already tried
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

int ShellStart(const std::filesystem::path& program, std::u16string_view parameters,
               const std::filesystem::path& folder, int* processId) {
  if (processId) *processId = 0;
  const std::filesystem::path native = FindProgram(program);
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return kFileNotFound;
  if (S_ISDIR(st.st_mode) || ::access(native.c_str(), X_OK) != 0) return kAccessDenied;

  std::vector<std::string> args;
  for (const std::u16string& arg : SplitCommandLine(parameters)) args.push_back(WideToUtf8(arg));

  std::string workFolder = folder.empty() ? native.parent_path().string() : NativePathUtf8(folder.string()).string();
  if (workFolder.empty()) workFolder = ".";
  struct stat folderStat;
  if (::stat(workFolder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) return kFileNotFound;
  // The child changes folder before it executes, so the program needs a full path.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(native, ec);
  if (ec) return kFileNotFound;
  return Spawn(full.string(), false, args, workFolder, processId);
}

int ShellOpen(std::u16string_view address) {
  // The address is one argument of one fixed program: it never passes a
  // shell, so it cannot turn into a command.
  const char* env = std::getenv("GX_OPEN_COMMAND");
  std::string command = (env && *env) ? env : "xdg-open";
  return Spawn(command, command.find('/') == std::string::npos, {WideToUtf8(address)}, {}, nullptr);
}

int WaitForProcess(int processId) {
  if (processId <= 0) return -1;
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(processId, &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as a shell reports it
  return -1;
}

std::u16string CommandLineAfterProgram(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc && argv && argv[i]; ++i) args.push_back(Utf8ToWide(argv[i]));
  return JoinCommandLine(args);
}

}  // namespace platform
