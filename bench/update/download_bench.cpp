// Fetches one large file from a loopback server through Webpull and with
// `curl -o`, alternately, and runs the updater on files of two sizes to see
// its peak memory; then times whole platform passes of the installed
// updater: 20 changed files of 10 KiB, and a pass with nothing changed,
// against curl fetching the same files and against the updater's own start.
// Prints the figures and their ratios.
//   update_download_bench [SIZE_MIB] [ROUNDS]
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

#include "support/files.h"
#include "support/process_cpu.h"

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

using testsupport::WriteFile;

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

// No transfer or run of the benchmark is waited for longer.
constexpr auto kRunLimit = std::chrono::minutes(5);

// Runs a program and waits for it (ending it after `kRunLimit`); returns its
// peak resident memory in KiB (or -1). `cpuSeconds` gets the processor time
// of all its threads (and of the children it waited for).
long RunAndMeasure(const std::vector<std::string>& args, const fs::path& folder, double* seconds,
                   double* cpuSeconds = nullptr) {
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
  if (cpuSeconds) {
    *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// An install folder that is current but for the one listed file.
fs::path MakeInstall(const fs::path& base, const std::string& tag, const std::string& server) {
  const fs::path install = base / ("install_" + tag);
  fs::create_directories(install);
  fs::copy_file(UPDATE_PROGRAM, install / "Update.exe");
  fs::copy_file(WEBPULL_LIBRARY, install / "Webpull.dll");
  WriteFile(install / "local.ini", "[Name]\r\nName=client\r\n");
  WriteFile(install / "update.ini", "[ServerDX]\r\nAddress0=" + server + "\r\n");
  WriteFile(install / "client.exe", "#!/bin/sh\nexit 0\n");
  fs::permissions(install / "client.exe", fs::perms::owner_all);
  // Installed groups with no server version are current: only the file is fetched.
  for (const char* dir :
       {"hall/script", "hall/image", "hall/ui", "hall/sound", "hall/prop", "game/script", "game/image", "game/ui"}) {
    fs::create_directories(install / dir);
    WriteFile(install / dir / "game.ini", "[VERSION]\r\nversion=1.0\r\n");
  }
  return install;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Timing {
  double wall = 1e9;
  double cpu = 0;
  void Keep(double w, double c) {
    if (w < wall) {
      wall = w;
      cpu = c;
    }
  }
};

// Platform passes over many small files: ver.lua, verser.ini and 20 listed
// files of 10 KiB, as a start of the client after a release would see them.
int PassFigures(const fs::path& base, const std::string& server, const fs::path& served, int rounds) {
  constexpr int kFiles = 20;
  std::string verser = "[vers]\r\n";
  std::vector<std::string> curlArgs{"curl", "-s", "-f"};
  fs::create_directories(served / "small");
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "file" + std::to_string(i) + ".dat";
    WriteFile(served / "small" / name, std::string(10 * 1024, static_cast<char>('a' + i)));
    verser += "small\\" + name + "=1\r\n";
  }
  WriteFile(served / "verser.ini", verser);
  for (const char* list : {"ver.lua", "verser.ini"}) {
    curlArgs.push_back("-o");
    curlArgs.push_back((base / "curl_files" / list).string());
    curlArgs.push_back("http://" + server + "/" + list);
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "file" + std::to_string(i) + ".dat";
    curlArgs.push_back("-o");
    curlArgs.push_back((base / "curl_files" / name).string());
    curlArgs.push_back("http://" + server + "/small/" + name);
  }
  Timing changed, unchanged, start, curl;
  for (int round = 0; round < rounds; ++round) {
    const fs::path install = MakeInstall(base, "pass" + std::to_string(round), server);
    double w = 0, c = 0;
    if (RunAndMeasure({(install / "Update.exe").string(), "-a"}, install, &w, &c) < 0 ||
        !fs::exists(install / "small" / "file19.dat")) {
      std::fprintf(stderr, "the updater did not fetch the 20 files\n");
      return 1;
    }
    changed.Keep(w, c);
    if (RunAndMeasure({(install / "Update.exe").string(), "-a"}, install, &w, &c) < 0) return 1;
    unchanged.Keep(w, c);
    // The updater's own start and end: a command line it refuses at once.
    if (RunAndMeasure({(install / "Update.exe").string(), "-x"}, install, &w, &c) < 0) return 1;
    start.Keep(w, c);
    fs::remove_all(install);
    fs::create_directories(base / "curl_files");
    if (RunAndMeasure(curlArgs, {}, &w, &c) < 0) return 1;
    curl.Keep(w, c);
    fs::remove_all(base / "curl_files");
  }
  std::printf("\nplatform passes of the installed updater, best of %d rounds (wall s / cpu s of all threads):\n",
              rounds);
  std::printf("  20 changed files of 10 KiB: %.3f / %.3f (goal: under 2 s)\n", changed.wall, changed.cpu);
  std::printf("  nothing changed:            %.3f / %.3f (goal: under 0.5 s)\n", unchanged.wall, unchanged.cpu);
  std::printf("  baseline, the updater refusing its command line (start and end only): %.3f / %.3f\n", start.wall,
              start.cpu);
  std::printf("  baseline, curl fetching the same 22 files in one run: %.3f / %.3f\n", curl.wall, curl.cpu);
  std::printf("  the 20 files cost the pass %.3f s over nothing changed (curl: %.3f s for all 22)\n",
              changed.wall - unchanged.wall, curl.wall);
  std::printf("  a pass with nothing changed costs %.3f s over the bare start\n", unchanged.wall - start.wall);
  return 0;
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
  WriteFile(served / "ver.lua", "[vers]\r\n");
  Server server(served);
  const std::string url = "http://" + server.Address() + "/big.dat";
  const double megabytes = static_cast<double>(mib);

  // Each round fetches with both, one after the other and each in a process
  // of its own, so that both see the same load of a shared machine; the CPU
  // time counts the server (this process) and the fetching process.
  std::vector<double> webpullTimes, curlTimes, webpullCpu, curlCpu;
  long peakRss[2] = {0, 0};  // KiB, the most any round of each fetcher held
  const std::vector<std::string> webpullArgs{WEBPULL_FETCH, url, (base / "webpull.out").string()};
  const std::vector<std::string> curlArgs{"curl", "-s", "-f", "-o", (base / "curl.out").string(), url};
  for (int round = 0; round < rounds; ++round) {
    // Each goes first in every other round, so that neither always runs
    // right after the other's file was written and deleted.
    const bool webpullFirst = round % 2 == 0;
    double wall[2] = {0, 0};
    double cpu[2] = {0, 0};
    bool ok = true;
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (turn == 0) == webpullFirst ? 0 : 1;  // 0: webpull, 1: curl
      double childCpu = 0;
      const double serverBefore = testsupport::ProcessCpuSeconds();
      const long rss = RunAndMeasure(which == 0 ? webpullArgs : curlArgs, {}, &wall[which], &childCpu);
      ok = rss >= 0 && ok;
      peakRss[which] = std::max(peakRss[which], rss);
      cpu[which] = testsupport::ProcessCpuSeconds() - serverBefore + childCpu;
    }
    if (!ok) {
      std::fprintf(stderr, "a transfer failed (webpull %.3f s, curl %.3f s)\n", wall[0], wall[1]);
      fs::remove_all(base);
      return 1;
    }
    webpullTimes.push_back(wall[0]);
    curlTimes.push_back(wall[1]);
    webpullCpu.push_back(cpu[0]);
    curlCpu.push_back(cpu[1]);
    std::printf("round %d (%s first): webpull %.3f s, curl %.3f s\n", round + 1, webpullFirst ? "webpull" : "curl",
                wall[0], wall[1]);
    fs::remove(base / "webpull.out");
    fs::remove(base / "curl.out");
  }
  const double bestWebpull = *std::min_element(webpullTimes.begin(), webpullTimes.end());
  const double bestCurl = *std::min_element(curlTimes.begin(), curlTimes.end());
  std::printf("file: %zu MiB over 127.0.0.1, %d rounds each (best, median; cpu s of all threads, median)\n", mib,
              rounds);
  std::printf("webpull: %.3f s  %.3f s  %.1f MiB/s  cpu %.3f s  peak RSS %ld KiB\n", bestWebpull, Median(webpullTimes),
              megabytes / bestWebpull, Median(webpullCpu), peakRss[0]);
  std::printf("curl -o: %.3f s  %.3f s  %.1f MiB/s  cpu %.3f s  peak RSS %ld KiB\n", bestCurl, Median(curlTimes),
              megabytes / bestCurl, Median(curlCpu), peakRss[1]);
  std::printf("throughput ratio webpull/curl: best %.3f, median %.3f (goal >= 0.95)\n", bestCurl / bestWebpull,
              Median(curlTimes) / Median(webpullTimes));

  // The updater fetching the file as a listed file, at two sizes.
  long peaks[2] = {0, 0};
  double runs[2] = {0, 0};
  const char* names[2] = {"small.dat", "big.dat"};
  for (int i = 0; i < 2; ++i) {
    WriteFile(served / "verser.ini", std::string("[vers]\r\n") + names[i] + "=1\r\n");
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
  std::printf("updater whole pass: %.1f s and %.1f s\n", runs[0], runs[1]);
  const int passes = PassFigures(base, server.Address(), served, rounds);
  fs::remove_all(base);
  return passes;
}
