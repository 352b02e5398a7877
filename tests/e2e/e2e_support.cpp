/*
 * Runs installed programs as child processes for the end-to-end tests and reads back what they
 * leave behind: output files, record lines, bitmaps and entries under /proc. Process is the base:
 * Platform holds one for the server and learns its ports from the printed output, and DemoFolder
 * lays out an installation, writes its settings and starts the client in it. A test makes the
 * folder first, then the platform, then calls UsePlatform, which needs the ports, and starts the
 * client last. Waiting is done by polling with a time limit.
 */
#include "e2e_support.h"
#include "support/scratch_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace e2e {

// A negative `from` counts as 0, and one past the end finds nothing.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from) {
  for (int i = std::max(from, 0); i < int(lines.size()); ++i)
    if (lines[std::size_t(i)].find(text) != std::string::npos) return i;
  return -1;
}

// Takes at most one report from a line: "hall: frames 60 in 1000 ms" gives {60, 1000}. The pattern
// is static so that it is compiled once.
std::vector<FrameReport> FrameReports(const std::vector<std::string>& lines, std::size_t from) {
  static const std::regex report("hall: frames ([0-9]+) in ([0-9]+) ms");
  std::vector<FrameReport> reports;
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_search(lines[i], m, report)) reports.push_back({std::stol(m[1]), std::stol(m[2])});
  }
  return reports;
}

Process Process::Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                       const std::map<std::string, std::string>& env, const fs::path& output) {
  std::vector<std::string> argStore{program.string()};
  argStore.insert(argStore.end(), args.begin(), args.end());
  // The pointers lead into argStore, which must not grow or go away before posix_spawn has
  // returned; envp and envStore are tied in the same way.
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Going through a map leaves one entry per name, so a value from `env` replaces the inherited
  // one instead of standing beside it.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envStore;
  for (auto& [k, v] : all) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is opened first and then duplicated to 2, so the order matters: both streams
  // share one open file and their output stays in sequence. O_APPEND keeps what earlier runs
  // wrote.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child starts in `cwd`: the programs expect their folder as the current one.
  std::string previous = fs::current_path().string();
  // The current folder belongs to the whole test process, so it is changed just around the spawn
  // and put back after it. Relative paths for `program` and `output` are resolved from `cwd`.
  fs::current_path(cwd);
  Process p;
  // With pid_ at -1, Running gives false and Wait gives -1000, so callers see a failed start
  // without a check of their own.
  if (posix_spawn(&p.pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) p.pid_ = -1;
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  return p;
}

// Polls with WNOHANG because waitpid has no time limit. An exit with code 3 gives 3, an end by
// SIGKILL gives -9. The status can be collected once: after that, or after Running has noticed the
// end, the result is -1000.
int Process::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0 || reaped_) return -1000;
  int status = 0;
  bool done = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
  if (!done) return -1000;
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool Process::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // Asking also reaps a child that has ended, and its exit status is dropped here. A test that
  // needs the code must call Wait without asking Running first.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

void Process::Kill() {
  // Running comes first so that no signal goes to a reaped id, which the system may have given to
  // another process.
  if (!Running()) return;
  ::kill(pid_, SIGKILL);
  Wait(std::chrono::seconds(5));
}

std::pair<int, std::chrono::milliseconds> StopWith(Process& process, int sig) {
  auto start = std::chrono::steady_clock::now();
  ::kill(process.Pid(), sig);
  // The code is -1000 when the process outlives the 30 seconds.
  int code = process.Wait(std::chrono::seconds(30));
  return {code, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

BitmapFile ReadBitmapFile(const fs::path& file) {
  BitmapFile bmp;
  bmp.bytes = ReadFile(file);
  const std::string& b = bmp.bytes;
  // 54 bytes are the 14 of the file header and the 40 of the info header, so the fields copied
  // below lie inside the data. For other content the sizes stay 0 and Pixel gives nullopt.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return bmp;
  std::uint32_t width, height;
  std::uint16_t bits;
  // Copied with memcpy because the fields are not aligned in the string; the file stores them
  // little-endian, like the host this relies on.
  std::memcpy(&width, b.data() + 18, 4);
  std::memcpy(&height, b.data() + 22, 4);
  std::memcpy(&bits, b.data() + 28, 2);
  bmp.width = int(width);
  bmp.height = int(height);
  bmp.bits = bits;
  return bmp;
}

std::optional<std::uint32_t> BitmapFile::Pixel(int x, int y) const {
  // A top-down bitmap has a negative height, so y >= height holds for it and it gives nullopt too.
  if (bits != 24 || x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  std::uint32_t data;
  // Bytes 10 to 13 hold the offset at which the pixels begin.
  std::memcpy(&data, bytes.data() + 10, 4);
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15, and (15 + 3) & ~3 makes 16.
  const std::size_t row = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  const std::size_t at = data + std::size_t(height - 1 - y) * row + std::size_t(x) * 3;  // bottom-up rows
  // The header may promise more pixels than a cut-off file holds.
  if (at + 3 > bytes.size()) return std::nullopt;
  // The file stores blue, green, red. The casts to uint8_t keep a byte above 127 from being
  // sign-extended into the other colours.
  return std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
         std::uint8_t(bytes[at]);
}

std::vector<pid_t> ProcessesOf(const fs::path& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  // The links in /proc name the resolved file, so `program` is resolved as well; the weak form
  // also accepts a path that does not exist.
  fs::path wanted = fs::weakly_canonical(program, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    fs::path exe = fs::read_symlink(entry.path() / "exe", e2);
    // The link cannot be read for kernel threads, for processes of other users or for one that has
    // just ended.
    if (e2) continue;
    // A zombie or an exiting process shows no state we wait for.
    std::string stat = ReadFile(entry.path() / "stat");
    // The program name stands in parentheses and may itself contain ")" or spaces, so the last ")"
    // is taken; the state letter follows two places on, as in "123 (a b) Z 1".
    auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    if (exe == wanted) pids.push_back(pid_t(std::stoi(name)));
  }
  return pids;
}

std::size_t ResidentBytes(pid_t pid) {
  // "VmRSS: 2048 kB" gives 2097152: stoull skips the blanks and stops at the unit. A zombie has no
  // such line and gives 0.
  for (const std::string& line : ReadLines(fs::path("/proc") / std::to_string(pid) / "status"))
    if (line.rfind("VmRSS:", 0) == 0) return std::size_t(std::stoull(line.substr(6))) * 1024;  // kB
  return 0;
}

bool AnyRunning(const fs::path& program) { return !ProcessesOf(program).empty(); }

// Polls /proc instead of calling waitpid, since a client restarted by the updater is no child of
// the test. Killed children not yet reaped are zombies, which ProcessesOf leaves out, so they do
// not hold up the wait.
void KillAll(const fs::path& program) {
  for (pid_t pid : ProcessesOf(program)) ::kill(pid, SIGKILL);
  WaitFor([&] { return !AnyRunning(program); }, std::chrono::seconds(5));
}

Platform::Platform(const fs::path& install, const std::vector<std::string>& extraArgs) {
  record_ = install / "platform" / "record.txt";
  std::vector<std::string> args{
      "--accounts",  (install / "platform" / "accounts.txt").string(), "--record",   record_.string(),
      "--http-root", (install / "platform" / "www").string(),          "--lifetime", "600"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  Start(install / "tools" / "gxdevserver", args, install, install / "platform" / "devserver.out");
}

Platform::Platform(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                   const fs::path& record) {
  record_ = record;
  Start(program, args, cwd, record.parent_path() / (program.filename().string() + ".out"));
}

void Platform::Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const fs::path& out) {
  process_ = Process::Start(program, args, cwd, {}, out);
  // The check of Running ends the wait early when the program dies at its start. Nothing is
  // reported here: the caller learns of it through Ready, which needs a "login" port.
  WaitFor([&] { return ReadFile(out).find("ready\n") != std::string::npos || !process_.Running(); },
          std::chrono::seconds(20));
  for (const std::string& line : ReadLines(out)) {
    auto space = line.find(' '), colon = line.rfind(':');
    if (space == std::string::npos || colon == std::string::npos) continue;
    ports_[line.substr(0, space)] = std::atoi(line.c_str() + colon + 1);
  }
}

Platform::~Platform() { Stop(); }

int Platform::Port(const std::string& server) const {
  auto it = ports_.find(server);
  // 0 stands for a server that printed no port.
  return it == ports_.end() ? 0 : it->second;
}

void Platform::Stop() {
  // Makes a second call harmless, so a test may stop the platform itself before the destructor
  // does.
  if (!process_.Running()) return;
  ::kill(process_.Pid(), SIGTERM);
  if (process_.Wait(std::chrono::seconds(10)) == -1000) process_.Kill();
}

namespace {

// Numbers the folders of one test process, since a single test may hold several at once.
std::atomic<int> folderCount{0};

using testsupport::WriteFile;

int Run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log) {
  Process p = Process::Start(program, args, cwd, {}, log);
  return p.Wait(std::chrono::seconds(120));
}

}  // namespace

DemoFolder::DemoFolder() {
  dir_ = testsupport::ScratchFolder("gx-e2e");
  dir_ += "-" + std::to_string(folderCount++);
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "run");
  fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);  // as Qt wants its runtime folder
  // The log lies beside the folder, not in it, so the installation holds only what was installed
  // and the run folder.
  int rc = Run(GX_E2E_CMAKE, {"--install", GX_E2E_BINARY_DIR, "--prefix", dir_.string()}, dir_.parent_path(),
               dir_.parent_path() / (dir_.filename().string() + ".install.log"));
  EXPECT_EQ(rc, 0) << "cmake --install failed";
  fs::remove(dir_.parent_path() / (dir_.filename().string() + ".install.log"));
}

DemoFolder::DemoFolder(const fs::path& existing) : dir_(existing), owned_(false) {
  fs::create_directories(dir_ / "run");
  fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
}

DemoFolder::~DemoFolder() {
  // The programs end before the folder is removed, so none still writes into it. After a failure
  // the folder stays, with its logs, for reading.
  EndPrograms();
  if (owned_ && !::testing::Test::HasFailure()) fs::remove_all(dir_);
}

fs::path DemoFolder::Client() const {
  // "Name=GXHall" gives GXHall.exe; the "[Name]" heading does not match because it starts with a
  // bracket.
  for (const std::string& line : ReadLines(dir_ / "local.ini"))
    if (line.rfind("Name=", 0) == 0) return dir_ / (line.substr(5) + ".exe");
  return dir_ / "GXHall.exe";
}

// The platform must be ready, or port 0 is written into the files.
void DemoFolder::UsePlatform(const Platform& platform, const std::string& serverCount) {
  const std::string http = "127.0.0.1:" + std::to_string(platform.Port("http"));
  WriteFile(dir_ / "update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(platform.Port("reg")) +
                                     "\r\n[ServerDX]\r\nAddress0=" + http + "\r\n");
  // Client() reads the old local.ini before WriteFile replaces it, so the client keeps its name.
  WriteFile(dir_ / "local.ini", "[Name]\r\nName=" + Client().stem().string() + "\r\n[URL]\r\nHttp=http://" + http +
                                    "/login.html\r\nhome=http://" + http + "/\r\nmoney=http://" + http +
                                    "/pay.html\r\ndown=http://" + http + "/download.html\r\n");
  WriteFile(dir_ / "reg.ini", "[reg]\r\nID=\r\nHttp=http://" + http + "/reg.html\r\n");
  // login.gxp as built, with a server.luac (plain source) naming this platform.
  fs::path stage = dir_ / "run" / "login-stage";
  // A copy is changed, not the built stage, which other folders use as well; overwriting allows a
  // second call.
  fs::copy(GX_E2E_LOGIN_STAGE, stage, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::string address = "127.0.0.1:" + std::to_string(platform.Port("login"));
  // `serverCount` goes into the Lua source without quotes, so it is read as an expression.
  WriteFile(stage / "server.luac",
            "Login_Server = { { EnName = \"DX\", Count = " + serverCount + ", Address1 = \"" + address + "\" } }\n");
  EXPECT_EQ(Run(GX_E2E_GXP, {"pack", (dir_ / "login.gxp").string(), stage.string()}, dir_, dir_ / "run" / "gxp.log"),
            0);
}

// Replaces the whole file, including a [Game] section, so it has to come before SetGame.
void DemoFolder::SetHall(int heartbeatMs, int autoQuitSeconds, int autoShotSeconds, int frameLogSeconds) {
  WriteFile(dir_ / "hall" / "hall.ini", "[Hall]\r\nHeartbeat=" + std::to_string(heartbeatMs) +
                                            "\r\n[Demo]\r\nAutoShot=" + std::to_string(autoShotSeconds) +
                                            "\r\nAutoQuit=" + std::to_string(autoQuitSeconds) +
                                            "\r\nFrameLog=" + std::to_string(frameLogSeconds) + "\r\n");
}

void DemoFolder::SetGame(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string section = "[Game]\r\n";
  for (const auto& [key, value] : keys) section += key + "=" + value + "\r\n";
  // The old content is read in full before the file is rewritten. Each call adds another [Game]
  // section.
  WriteFile(dir_ / "hall" / "hall.ini", ReadFile(dir_ / "hall" / "hall.ini") + section);
}

void DemoFolder::SetAutoLogin(const std::string& account, const std::string& password) {
  EXPECT_EQ(Run(GX_E2E_STORETOOL,
                {"write-config", "--dir", dir_.string(), "--fresh", "--history0", account, "--save-password", "1",
                 "--auto-login", "1", "--account", account, "--password", password, "--server", "DX1",
                 "--server-number", "1"},
                dir_, dir_ / "run" / "storetool.log"),
            0);
}

std::map<std::string, std::string> DemoFolder::Environment() const {
  return {{"QT_QPA_PLATFORM", "offscreen"},
          {"GX_UNATTENDED", "1"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"GX_WEB_BANNER", "0"},
          {"XDG_RUNTIME_DIR", (dir_ / "run").string()},  // a single-instance lock of its own
          {"GX_OPEN_COMMAND", "/bin/true"},
          {"QTWEBENGINE_DISABLE_SANDBOX", "1"}};
}

Process DemoFolder::StartClient(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  auto all = Environment();
  // Values in `env` win over those of Environment, which in turn win over the inherited ones in
  // Process::Start.
  for (auto& [k, v] : env) all[k] = v;
  return Process::Start(Client(), args, dir_, all, ClientLog());
}

void DemoFolder::EndPrograms() {
  // Matches by full path, so clients of other demo folders running at the same time are left
  // alone.
  KillAll(Client());
  KillAll(Updater());
}

}  // namespace e2e
