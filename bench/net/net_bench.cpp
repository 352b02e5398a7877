// Figures, each against a baseline measured in the same run:
//  1. Packet intake in three stages, at 64-byte and 4 KiB bodies, from a
//     flood server in a child process (its CPU is not counted):
//     (a) plain: one thread, blocking reads into a 1 MiB buffer, framing by
//         the header and reading each packet's type and length: the limit;
//     (b) sockwell: a ClientSocket whose observer does the same per packet:
//         the library's reads, framer, buffers and notifications, no queue;
//     (c) whole path: the hall connection's OnReceive into the event queue;
//         a consumer takes the events out and frees the packets as the frame
//         loop does (it sleeps 50 us when the queue is empty: at 1 ms the
//         queue's bound of 4096 events alone held the stage to about 4
//         million packets a second); the queue's bound pauses the
//         connection as in the client.
//     Each with packets/s, wall time and the CPU time of all threads of the
//     bench process (also per packet), and (b)/(a), (c)/(a) of packets/s.
//     The plain loop often waits for the server (CPU/wall below 1), so the
//     CPU per packet, also as a multiple of the plain loop's, shows what a
//     stage costs where packets/s only shows that it keeps up.
//     Best of three, interleaved.
//  2. GXPacket.Write/Read of a 20-field packet from Lua, against filling and
//     reading a Lua table of the same 20 values.
// `net_bench --profile-whole-path` runs only stage (c), at 64-byte bodies,
// for long enough to profile (no figures).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "core/gx_app.h"
#include "core/services.h"
#include "support/flood_server.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/network_service.h"
#include "net/packet_registry.h"
#include "net/script_tables.h"
#include "platform/program_folder.h"
#include "sockwell/sockwell.h"
#include "support/process_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;
using netbench::FloodServer;

double Seconds(Clock::time_point since, Clock::time_point until = Clock::now()) {
  return std::chrono::duration<double>(until - since).count();
}

using testsupport::ProcessCpuSeconds;

struct Figure {
  std::uint64_t packets = 0;
  double wall = 0, cpu = 0;
  double Rate() const { return wall > 0 ? double(packets) / wall : 0; }
};

// Starts the clocks; Stop() fills a figure.
class Stopwatch {
 public:
  Stopwatch() : wall_(Clock::now()), cpu_(ProcessCpuSeconds()) {}
  Figure Stop(std::uint64_t packets, Clock::time_point end = Clock::now()) const {
    return {packets, Seconds(wall_, end), ProcessCpuSeconds() - cpu_};
  }

 private:
  Clock::time_point wall_;
  double cpu_;
};

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// What every stage does with a packet: reads its type and length, so the
// work cannot be left out.
std::uint64_t Touch(const unsigned char* packet, std::size_t length) { return Le32(packet) ^ length; }

std::uint64_t g_checksum = 0;  // printed, so no stage's touch is dead code

// (a) The limit: a blocking loop that only splits the stream into packets.
Figure PlainLoop(FloodServer& server, std::uint32_t body, std::uint64_t count) {
  server.Expect(body, count);
  Stopwatch clock;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.Port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::perror("connect");
  std::vector<unsigned char> buf(1 << 20);
  std::size_t have = 0;
  std::uint64_t packets = 0, sum = 0;
  while (packets < count) {
    ssize_t r = ::recv(fd, buf.data() + have, buf.size() - have, 0);
    if (r <= 0) break;
    have += std::size_t(r);
    std::size_t at = 0;
    while (have - at >= 8) {
      std::size_t whole = 8 + std::size_t(Le32(buf.data() + at + 4));
      if (have - at < whole) break;
      sum += Touch(buf.data() + at, whole);
      at += whole;
      ++packets;
    }
    std::memmove(buf.data(), buf.data() + at, have - at);
    have -= at;
  }
  Figure f = clock.Stop(packets);
  ::close(fd);
  g_checksum += sum;
  return f;
}

// (b) The library alone: counts what arrives and stamps the last packet.
class CountingObserver : public ITcpSocketClientObserver {
 public:
  int Connect(const char*, unsigned) override { return 0; }
  int Close() override { return 1; }
  int Send(Buffer*) override { return 0; }
  void OnConnected(std::uint32_t, std::uint32_t) override {}
  void OnReceive(Buffer* packet) override {
    sum_ += Touch(packet->GetReadBufferPtr(0), std::size_t(packet->GetUsed()));
    if (++packets_ == target_) {
      std::lock_guard lock(m_);
      last_ = Clock::now();
      done_ = true;
      cv_.notify_all();
    }
  }
  void OnClose(int reason) override {
    if (reason == 0) return;
    std::lock_guard lock(m_);
    last_ = Clock::now();
    done_ = true;
    cv_.notify_all();
  }

  void Expect(std::uint64_t count) {
    std::lock_guard lock(m_);
    target_ = count;
    packets_ = 0;
    done_ = false;
  }
  // Waits (without using CPU) for the expected packets or the end of the stream.
  Clock::time_point WaitDone() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return done_; });
    return last_;
  }
  std::uint64_t Packets() const { return packets_; }
  std::uint64_t Sum() const { return sum_; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  Clock::time_point last_;
  // Socket thread only between Expect and WaitDone.
  std::uint64_t target_ = 0, packets_ = 0, sum_ = 0;
};

Figure SockwellAlone(FloodServer& server, ClientSocket& socket, CountingObserver& observer, std::uint32_t body,
                     std::uint64_t count) {
  server.Expect(body, count);
  observer.Expect(count);
  Stopwatch clock;
  if (!socket.ConnectServer("127.0.0.1", server.Port())) std::fprintf(stderr, "sockwell: connect failed\n");
  Clock::time_point last = observer.WaitDone();
  Figure f = clock.Stop(observer.Packets(), last);
  socket.UnInite(CLIENT_CLOSE_NORMAL);
  g_checksum += observer.Sum();
  return f;
}

// (c) The whole path into the client's event queue and out of it again.
Figure WholePath(FloodServer& server, std::uint32_t body, std::uint64_t count) {
  server.Expect(body, count);
  CGXApp& app = CGXApp::GetInstance();
  Stopwatch clock;
  GetHallNet().Connect("127.0.0.1", server.Port());
  std::uint64_t packets = 0;
  AppEvent e;
  while (packets < count) {
    if (!app.TakeEvent(e)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    if (e.source == EVENT_PACKET) {
      net::DeletePacket(e.payload);
      ++packets;
    }
  }
  Figure f = clock.Stop(packets);
  GetHallNet().Close();
  while (app.TakeEvent(e)) {
    if (e.source == EVENT_PACKET) net::DeletePacket(e.payload);
  }
  return f;
}

Figure Best(const Figure& a, const Figure& b) { return a.Rate() >= b.Rate() ? a : b; }

double CpuPerPacket(const Figure& f) { return f.packets ? f.cpu / double(f.packets) : 0.0; }

void PrintFigure(const char* stage, std::uint32_t body, const Figure& f, const Figure* plain) {
  std::printf("%-30s %5u %12.0f %9.3f %9.3f %9.2f %9.1f", stage, body, f.Rate(), f.wall, f.cpu,
              f.wall > 0 ? f.cpu / f.wall : 0.0, CpuPerPacket(f) * 1e9);
  if (plain)
    std::printf(" %9.3f %11.2f\n", f.Rate() / plain->Rate(), CpuPerPacket(f) / CpuPerPacket(*plain));
  else
    std::printf(" %9s %11s\n", "1", "1");
}

void IntakeFigures(FloodServer& server) {
  ClientSocket socket;
  CountingObserver observer;
  socket.RegSocketEventObserver(&observer);
  std::printf("%-30s %5s %12s %9s %9s %9s %9s %9s %11s\n", "packet intake", "body", "packets/s", "wall s", "CPU s",
              "CPU/wall", "CPU ns/p", "vs plain", "CPU x plain");
  struct Size {
    std::uint32_t body;
    std::uint64_t alone;  // packets for (a) and (b)
    std::uint64_t whole;  // packets for (c)
  } sizes[] = {{64, 8000000, 4000000}, {4096, 400000, 400000}};
  for (const Size& s : sizes) {
    Figure plain, alone, whole;
    for (int run = 0; run < 3; ++run) {
      plain = Best(plain, PlainLoop(server, s.body, s.alone));
      alone = Best(alone, SockwellAlone(server, socket, observer, s.body, s.alone));
      whole = Best(whole, WholePath(server, s.body, s.whole));
    }
    PrintFigure("(a) plain blocking loop", s.body, plain, nullptr);
    PrintFigure("(b) sockwell, no event queue", s.body, alone, &plain);
    PrintFigure("(c) whole path into the queue", s.body, whole, &plain);
  }
  socket.RegSocketEventObserver(nullptr);
}

double LuaRate(const char* body, int rounds) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  net::RegisterGXPacket(L);
  std::string chunk = std::string("local U = GXPacket local rounds = ...\n") + body;
  luaL_loadstring(L, chunk.c_str());
  lua_pushinteger(L, rounds);
  auto start = Clock::now();
  if (lua_pcall(L, 1, 0, 0) != 0) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
  double rate = rounds / Seconds(start);
  lua_close(L);
  return rate;
}

const char* kPacketRounds = R"(
  for i = 1, rounds do
    local p = U.New(1, 0)
    for k = 1, 4 do
      U.Write(p, U.UINT8, 0, k) U.Write(p, U.UINT16, 0, k) U.Write(p, U.INT32, 0, -k)
      U.Write(p, U.DOUBLE, 0, k * 0.5) U.Write(p, U.ACHAR, 8, "name")
    end
    U.SetRPos(p, 0)
    for k = 1, 4 do
      U.Read(p, U.UINT8, 0) U.Read(p, U.UINT16, 0) U.Read(p, U.INT32, 0)
      U.Read(p, U.DOUBLE, 0) U.Read(p, U.ACHAR, 9)
    end
    U.Delete(p)
  end)";

const char* kTableRounds = R"(
  for i = 1, rounds do
    local t = {}
    for k = 1, 4 do
      t[#t + 1] = k t[#t + 1] = k t[#t + 1] = -k t[#t + 1] = k * 0.5 t[#t + 1] = "name"
    end
    local s = 0
    for k = 1, #t do local v = t[k] if type(v) == "number" then s = s + v end end
  end)";

}  // namespace

int main(int argc, char** argv) {
  const bool profileWholePath = argc > 1 && std::string(argv[1]) == "--profile-whole-path";
  FloodServer server;  // forks: before any thread exists
  auto folder = std::filesystem::temp_directory_path() / ("gx-net-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);
  core::ClientServices services;  // the connections as the client runs them: the queue's bound pauses them
  services.network = &net::NetworkService();
  core::InstallClientServices(std::move(services));

  if (profileWholePath) {
    for (int run = 0; run < 10; ++run) WholePath(server, 64, 2000000);
    std::filesystem::remove_all(folder);
    return 0;
  }
  IntakeFigures(server);
  std::printf("(checksum %llu)\n\n", static_cast<unsigned long long>(g_checksum));

  int rounds = 200000;
  double packet = LuaRate(kPacketRounds, rounds), table = LuaRate(kTableRounds, rounds);
  std::printf("%-34s %14s %14s %8s\n", "Lua", "figure/s", "baseline/s", "ratio");
  std::printf("%-34s %14.0f %14.0f %8.2f\n", "20-field packet write+read", packet, table, packet / table);
  std::filesystem::remove_all(folder);
  return 0;
}
