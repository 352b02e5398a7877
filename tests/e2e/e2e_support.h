// End-to-end runs: a demo installation laid out by `cmake --install` in a
// fresh temporary folder, the development platform (gxdevserver) and the
// installed programs, each a separate process, offscreen and unattended.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/wait.h"

namespace e2e {

namespace fs = std::filesystem;

// The limits of WaitFor are a safety bound only: the runs themselves end on
// what they wait for.
using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::WaitFor;
// Index of the first line at or after `from` that contains `text`; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// The demo hall's frame-rate reports ("hall: frames N in T ms", hall.ini
// [Demo] FrameLog) in `lines` from index `from` on.
struct FrameReport {
  long frames = 0, ms = 0;
};
std::vector<FrameReport> FrameReports(const std::vector<std::string>& lines, std::size_t from = 0);

// A process this test started; ended by its id.
class Process {
 public:
  Process() = default;
  // Starts `program` with `args` in `cwd`, the environment plus `env`, and
  // standard output and error appended to `output`.
  static Process Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                       const std::map<std::string, std::string>& env, const fs::path& output);
  pid_t Pid() const { return pid_; }
  // Waits for the end; the exit code, or -signal; nullopt-like -1000 on time-out.
  int Wait(std::chrono::milliseconds limit);
  bool Running();
  void Kill();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Sends `sig` and waits for the end; the exit code and the time it took.
std::pair<int, std::chrono::milliseconds> StopWith(Process& process, int sig);

// The limits a player notices. A sanitized build checks the same behaviour
// with room for its own cost: several times slower, and freed memory held
// in quarantine (hundreds of MiB) before it is reused.
constexpr bool kSanitized = GX_E2E_SANITIZED;
constexpr std::size_t kMemoryLimit = std::size_t(kSanitized ? 1024 : 200) * 1024 * 1024;
constexpr long kMinFramesPerSecond = kSanitized ? 5 : 20;
constexpr std::chrono::milliseconds kStopLimit{kSanitized ? 10000 : 2000};

// Resident memory of a running process in bytes (0 when it is gone).
std::size_t ResidentBytes(pid_t pid);

// Processes whose program file is `program` (found through /proc), so the
// client that the updater restarted can be waited for and ended by its id.
std::vector<pid_t> ProcessesOf(const fs::path& program);
bool AnyRunning(const fs::path& program);
void KillAll(const fs::path& program);

// A BMP file: its size and depth, and the pixels of a 24-bit one.
struct BitmapFile {
  int width = 0, height = 0, bits = 0;  // all 0 for another file
  std::string bytes;
  // 0xRRGGBB of (x, y), rows counted from the top; nullopt outside the
  // picture or at another depth.
  std::optional<std::uint32_t> Pixel(int x, int y) const;
};
BitmapFile ReadBitmapFile(const fs::path& file);

// gxdevserver from the installation, on free ports.
class Platform {
 public:
  Platform(const fs::path& install, const std::vector<std::string>& extraArgs = {});
  // Another platform program that prints its ports as gxdevserver does
  // ("login 127.0.0.1:40001" ..., then "ready"); its record goes to `record`.
  Platform(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& record);
  ~Platform();
  bool Ready() const { return ports_.count("login") != 0; }
  int Port(const std::string& server) const;
  fs::path RecordFile() const { return record_; }
  std::vector<std::string> Record() const { return ReadLines(record_); }
  void Stop();
  bool Running() { return process_.Running(); }

 private:
  // Starts the program, its output in `out`, and reads the ports it prints.
  void Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& out);

  Process process_;
  fs::path record_;
  std::map<std::string, int> ports_;
};

// A demo installation in a new temporary folder.
class DemoFolder {
 public:
  DemoFolder();
  // Takes an installation folder laid out elsewhere (a package unpacked
  // into a scratch root) instead of installing one.
  explicit DemoFolder(const fs::path& existing);
  ~DemoFolder();
  const fs::path& Path() const { return dir_; }
  fs::path Client() const;  // local.ini [Name] Name + ".exe"
  fs::path Updater() const { return dir_ / "Update.exe"; }
  // Points update.ini, login.gxp's server.luac and local.ini at `platform`;
  // `serverCount` is the Count of the server group (its Address1 is the platform).
  void UsePlatform(const Platform& platform, const std::string& serverCount = "1");
  // The hall's own settings: heartbeat period, the seconds after which it
  // quits, takes a screenshot, and between two frame-rate reports.
  void SetHall(int heartbeatMs, int autoQuitSeconds, int autoShotSeconds = 0, int frameLogSeconds = 0);
  // The hall's unattended game settings ([Game] of hall\hall.ini, after
  // what SetHall wrote): key=value pairs, such as {"AutoEnter", "1"}.
  void SetGame(const std::vector<std::pair<std::string, std::string>>& keys);
  // config.db with automatic login for the account (empty account: no store).
  void SetAutoLogin(const std::string& account, const std::string& password);
  // Starts the installed client with `args`; output goes to client.log.
  Process StartClient(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
  fs::path ClientLog() const { return dir_ / "client.log"; }
  fs::path EngineLog() const { return dir_ / "log.txt"; }
  std::map<std::string, std::string> Environment() const;
  // Ends every program of this folder that still runs.
  void EndPrograms();

 private:
  fs::path dir_;
  bool owned_ = true;  // removed at the end of a passing test
};

}  // namespace e2e
