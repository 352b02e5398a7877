// Fetches one large file from a loopback server through Webpull and with
// `curl -o`, alternately, and runs the updater on files of two sizes to see
// its peak memory. Prints the figures and their ratios.
//   update_download_bench [SIZE_MIB] [ROUNDS]
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "webpull/webpull.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void MakeFile(const fs::path& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block((1 << 20) / 8);
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < mib; ++i) {
    for (auto& v : block) {  // xorshift: incompressible, cheap
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Serves the files of `root`, streaming them in 1 MiB pieces.
class Server {
 public:
  explicit Server(fs::path root) : root_(std::move(root)) {
    server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      const fs::path file = root_ / req.path.substr(1);
      std::error_code ec;
      if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
        res.status = 404;
        return;
      }
      auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
      auto buffer = std::make_shared<std::vector<char>>(1 << 20);
      res.set_content_provider(static_cast<std::size_t>(fs::file_size(file)), "application/octet-stream",
                               [in, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 const std::size_t n = std::min(length, buffer->size());
                                 in->seekg(static_cast<std::streamoff>(offset));
                                 in->read(buffer->data(), static_cast<std::streamsize>(n));
                                 return sink.write(buffer->data(), n);
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!server_.is_running()) {
      if (port_ <= 0 || Clock::now() > deadline) {
        std::fprintf(stderr, "the loopback server does not start\n");
        std::exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  fs::path root_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

struct Webpull {
  PFN_HTTP_Task_Open open;
  PFN_HTTP_Task_Init init;
  PFN_HTTP_Task_Execute execute;
  PFN_HTTP_Task_GetStatus status;
  PFN_HTTP_Task_Release release;
  PFN_HTTP_Task_Close close;
};

Webpull LoadWebpull() {
  void* lib = dlopen(WEBPULL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "cannot load %s: %s\n", WEBPULL_LIBRARY, dlerror());
    std::exit(1);
  }
  return {reinterpret_cast<PFN_HTTP_Task_Open>(dlsym(lib, "HTTP_Task_Open")),
          reinterpret_cast<PFN_HTTP_Task_Init>(dlsym(lib, "HTTP_Task_Init")),
          reinterpret_cast<PFN_HTTP_Task_Execute>(dlsym(lib, "HTTP_Task_Execute")),
          reinterpret_cast<PFN_HTTP_Task_GetStatus>(dlsym(lib, "HTTP_Task_GetStatus")),
          reinterpret_cast<PFN_HTTP_Task_Release>(dlsym(lib, "HTTP_Task_Release")),
          reinterpret_cast<PFN_HTTP_Task_Close>(dlsym(lib, "HTTP_Task_Close"))};
}

// No transfer or run of the benchmark is waited for longer.
constexpr auto kRunLimit = std::chrono::minutes(5);

double FetchWithWebpull(const Webpull& api, const std::string& url, const fs::path& target) {
  const auto start = Clock::now();
  HTTP_TASK task = api.open();
  api.init(task, url.c_str(), target.c_str(), "", "");
  if (!api.execute(task)) return -1;
  int status;
  while ((status = api.status(task)) != HTTP_TASK_COMPLETE && status != HTTP_TASK_FAILED &&
         Clock::now() - start < kRunLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  api.release(task);
  api.close(task);
  return status == HTTP_TASK_COMPLETE ? seconds : -1;
}

// Runs a program and waits for it (ending it after `kRunLimit`); returns its
// peak resident memory in KiB (or -1).
long RunAndMeasure(const std::vector<std::string>& args, const fs::path& folder, double* seconds) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (Clock::now() - start > kRunLimit) {
      std::fprintf(stderr, "%s did not end; stopped\n", argv[0]);
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // as fine as the Webpull side
  }
  if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// An install folder that is current but for the one listed file.
fs::path MakeInstall(const fs::path& base, const std::string& tag, const std::string& server) {
  const fs::path install = base / ("install_" + tag);
  fs::create_directories(install);
  fs::copy_file(UPDATE_PROGRAM, install / "Update.exe");
  fs::copy_file(WEBPULL_LIBRARY, install / "Webpull.dll");
  WriteText(install / "local.ini", "[Name]\r\nName=client\r\n");
  WriteText(install / "update.ini", "[ServerDX]\r\nAddress0=" + server + "\r\n");
  WriteText(install / "client.exe", "#!/bin/sh\nexit 0\n");
  fs::permissions(install / "client.exe", fs::perms::owner_all);
  // Installed groups with no server version are current: only the file is fetched.
  for (const char* dir : {"hall/script", "hall/image", "hall/ui", "hall/sound", "hall/prop", "game/script",
                          "game/image", "game/ui"}) {
    fs::create_directories(install / dir);
    WriteText(install / dir / "game.ini", "[VERSION]\r\nversion=1.0\r\n");
  }
  return install;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::size_t smallMib = std::max<std::size_t>(mib / 8, 1);
  setenv("GX_UNATTENDED", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  char pattern[] = "/tmp/update_bench_XXXXXX";
  const fs::path base = mkdtemp(pattern);
  const fs::path served = base / "served";
  fs::create_directories(served);
  MakeFile(served / "big.dat", mib);
  MakeFile(served / "small.dat", smallMib);
  WriteText(served / "ver.lua", "[vers]\r\n");
  Server server(served);
  const std::string url = "http://" + server.Address() + "/big.dat";
  const double megabytes = static_cast<double>(mib);

  const Webpull api = LoadWebpull();
  std::vector<double> webpullTimes, curlTimes;
  for (int round = 0; round < rounds; ++round) {
    const double w = FetchWithWebpull(api, url, base / "webpull.out");
    double c = 0;
    const long curlPeak = RunAndMeasure({"curl", "-s", "-f", "-o", (base / "curl.out").string(), url}, {}, &c);
    if (w < 0 || curlPeak < 0) {
      std::fprintf(stderr, "a transfer failed (webpull %.3f s, curl %ld)\n", w, curlPeak);
      fs::remove_all(base);
      return 1;
    }
    webpullTimes.push_back(w);
    curlTimes.push_back(c);
    fs::remove(base / "webpull.out");
    fs::remove(base / "curl.out");
  }
  const double bestWebpull = *std::min_element(webpullTimes.begin(), webpullTimes.end());
  const double bestCurl = *std::min_element(curlTimes.begin(), curlTimes.end());
  std::printf("file: %zu MiB over 127.0.0.1, best of %d rounds each\n", mib, rounds);
  std::printf("webpull: %.3f s  %.1f MiB/s\n", bestWebpull, megabytes / bestWebpull);
  std::printf("curl -o: %.3f s  %.1f MiB/s\n", bestCurl, megabytes / bestCurl);
  std::printf("throughput ratio webpull/curl: %.3f (goal >= 0.95)\n", bestCurl / bestWebpull);

  // The updater fetching the file as a listed file, at two sizes.
  long peaks[2] = {0, 0};
  double runs[2] = {0, 0};
  const char* names[2] = {"small.dat", "big.dat"};
  for (int i = 0; i < 2; ++i) {
    WriteText(served / "verser.ini", std::string("[vers]\r\n") + names[i] + "=1\r\n");
    const fs::path install = MakeInstall(base, names[i], server.Address());
    peaks[i] = RunAndMeasure({(install / "Update.exe").string(), "-a"}, install, &runs[i]);
    if (peaks[i] < 0 || fs::file_size(install / names[i]) != fs::file_size(served / names[i])) {
      std::fprintf(stderr, "the updater did not fetch %s\n", names[i]);
      fs::remove_all(base);
      return 1;
    }
    fs::remove_all(install);
  }
  std::printf("updater peak memory: %ld KiB for %zu MiB, %ld KiB for %zu MiB (ratio %.3f, goal: flat)\n", peaks[0],
              smallMib, peaks[1], mib, static_cast<double>(peaks[1]) / static_cast<double>(peaks[0]));
  std::printf("updater whole pass: %.1f s and %.1f s (polled every 2 s)\n", runs[0], runs[1]);
  fs::remove_all(base);
  return 0;
}
