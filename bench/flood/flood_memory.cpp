// Resident memory of the client's connection path under floods, in one
// process: the real connections, event queue and frame loop, with a main
// window that reads every packet's body as a script would and then lets it
// be freed. The servers are child processes (flood_server.h), so their
// memory is not counted.
//   bodies        16 MiB bodies at full speed on hall, game and picture at once
//   registration  type-513 replies at full speed on the registration connection,
//                 the dialog taking 50 us for each result
// For each: resident memory before, peak and last, what was handled per
// second, and how long the run took to end after the stop was due (a
// flooded loop may run the stop's timer late; that counts).
//   flood_memory_bench [SECONDS]   (default 10)
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/gx_app.h"
#include "core/services.h"
#include "core/window_message_ids.h"
#include "support/flood_server.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/network_service.h"
#include "net/packet_registry.h"
#include "platform/memory.h"
#include "platform/message_loop.h"
#include "platform/program_folder.h"
#include "platform/window_messages.h"

namespace {

using Clock = std::chrono::steady_clock;
using netbench::FloodServer;

constexpr std::uint32_t kBody = 16u * 1024 * 1024;

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// Samples resident memory on the UI thread every 50 ms.
class MemoryWatch {
 public:
  MemoryWatch() : before_(ResidentMiB()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { peak_ = std::max(peak_, ResidentMiB()); });
    timer_.start(50);
  }
  void Print(const char* label, double perSecond, const char* unit, double stopMs) {
    std::printf("%-13s RSS before %7.1f MiB, peak %7.1f MiB, last %7.1f MiB; %9.1f %s; stop took %6.1f ms\n", label,
                before_, std::max(peak_, ResidentMiB()), ResidentMiB(), perSecond, unit, stopMs);
  }

 private:
  QTimer timer_;
  double before_, peak_ = 0;
};

// The hall window's receiver: reads the body's first and last byte, as a
// script reading a packet would touch it.
class ReadingWindow : public core::IMainWindow {
 public:
  bool Create(const std::u16string&, int, int) override { return true; }
  platform::WindowHandle Window() const override { return 0; }
  bool OnMessage(AppEvent& event) override {
    if (event.source != EVENT_PACKET) return false;
    if (CGXPacket* p = net::FindPacket(event.payload); p && !p->data.empty()) {
      sum += p->data.front() + p->data.back();
      bytes += p->data.size();
      ++packets;
    }
    return true;
  }
  void Tick() override {}
  std::uint64_t packets = 0, bytes = 0, sum = 0;
};

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void Bodies(FloodServer (&servers)[3], int seconds) {
  CGXApp& app = CGXApp::GetInstance();
  ReadingWindow window;
  core::ClientServices services;
  services.network = &net::NetworkService();
  services.mainWindow = [&] { return &window; };
  services.existingMainWindow = [&] { return &window; };
  core::InstallClientServices(services);
  MemoryWatch watch;
  net::CGXConnection* connections[] = {&GetHallNet(), &GetGameNet(), &GetPicNet()};
  for (int i = 0; i < 3; ++i) {
    servers[i].Expect(kBody, UINT64_MAX / 2);
    connections[i]->Connect("127.0.0.1", servers[i].Port());
  }
  GetPicNet().connected = 1;
  const Clock::time_point start = Clock::now();
  const Clock::time_point stopAt = start + std::chrono::seconds(seconds);
  QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] { app.RequestStop(); });
  app.RunMainPhase();
  const double stopMs = Since(stopAt) * 1000, wall = std::chrono::duration<double>(stopAt - start).count();
  watch.Print("bodies", double(window.bytes) / (1 << 20) / wall, "MiB/s read", stopMs);
  for (net::CGXConnection* c : connections) c->Close();
  app.WithdrawStopForTesting();
  AppEvent e;
  while (app.TakeEvent(e)) {
    if (e.source == EVENT_PACKET) net::DeletePacket(e.payload);
  }
  std::printf("              (%llu packets, checksum %llu)\n", static_cast<unsigned long long>(window.packets),
              static_cast<unsigned long long>(window.sum));
  core::InstallClientServices({});
}

void Registration(FloodServer& server, int seconds, const std::filesystem::path& folder) {
  CGXApp& app = CGXApp::GetInstance();
  std::uint64_t results = 0;
  platform::WindowHandle dialog = platform::RegisterWindow([&](std::uint32_t msg, platform::WParam, platform::LParam) {
    if (msg != UM_REG_RESULT) return std::intptr_t(0);
    ++results;
    // A dialog that shows each result is slower than the stream.
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(50);
    while (Clock::now() < until) {
    }
    return std::intptr_t(0);
  });
  app.registrationDialogWindow = dialog;
  MemoryWatch watch;
  server.Expect(1, UINT64_MAX / 2, 513);
  std::ofstream(folder / "update.ini") << "[REG]\r\nIP=127.0.0.1\r\nPORT=" << server.Port() << "\r\n";
  ConnectRegistration();
  const Clock::time_point start = Clock::now();
  const Clock::time_point stopAt = start + std::chrono::seconds(seconds);
  QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] {
    app.RequestStop();
    platform::PostQuitMessage(0);
  });
  platform::RunPollingLoop([] {});
  const double stopMs = Since(stopAt) * 1000, wall = std::chrono::duration<double>(stopAt - start).count();
  watch.Print("registration", double(results) / wall, "results/s", stopMs);
  GetRegNet().Close();
  app.registrationDialogWindow = 0;
  platform::UnregisterWindow(dialog);
  app.WithdrawStopForTesting();
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReturnLargeBlocksToTheSystem();  // as the client does
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  FloodServer servers[3];  // fork: before any thread exists
  FloodServer reg;
  auto folder = std::filesystem::temp_directory_path() / ("gx-flood-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);
  QCoreApplication qt(argc, argv);
  CGXApp::GetInstance().LoadQueueSettings();
  std::printf("== connection floods, %d s each\n", seconds);
  Bodies(servers, seconds);
  Registration(reg, seconds, folder);
  CGXApp::DestroyInstance();
  std::filesystem::remove_all(folder);
  return 0;
}
