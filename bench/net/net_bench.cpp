// Figures, each against a baseline measured in the same run:
//  1. packets/s from a loopback server through ClientSocket and the hall
//     connection into the event queue, against a plain blocking read loop on
//     its own thread that frames the same stream and queues each packet with
//     the same QueueReceivedPacket; the consumer takes the events out and frees
//     the packets as the frame loop does. 64-byte and 4 KiB bodies.
//  2. GXPacket.Write/Read of a 20-field packet from Lua, against filling and
//     reading a Lua table of the same 20 values.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "core/gx_app.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "net/script_tables.h"
#include "platform/program_folder.h"
#include "loopback_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Accepts one client at a time and writes `count` packets of `body` bytes to it.
class FloodServer {
 public:
  FloodServer() {
    fd_ = testsupport::BindLoopback(port_, 4);
  }
  ~FloodServer() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }

  // Serves one client in the background.
  std::thread Serve(std::size_t body, std::size_t count) {
    return std::thread([this, body, count] {
      int c = ::accept(fd_, nullptr, nullptr);
      std::vector<std::uint8_t> burst;
      std::size_t perBurst = std::max<std::size_t>(1, 65536 / (body + 8));
      for (std::size_t i = 0; i < perBurst; ++i) {
        std::uint8_t header[8] = {1, 0, 0, 0, std::uint8_t(body), std::uint8_t(body >> 8), 0, 0};
        burst.insert(burst.end(), header, header + 8);
        burst.insert(burst.end(), body, 0x5A);
      }
      for (std::size_t sent = 0; sent < count; sent += perBurst) {
        std::size_t n = std::min(perBurst, count - sent) * (body + 8);
        for (std::size_t at = 0; at < n;) {
          ssize_t r = ::send(c, burst.data() + at, n - at, MSG_NOSIGNAL);
          if (r <= 0) return ::close(c), void();
          at += std::size_t(r);
        }
      }
      char b;
      while (::recv(c, &b, 1, 0) > 0) {
      }  // until the client closes
      ::close(c);
    });
  }

 private:
  int fd_;
  std::uint16_t port_;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Baseline reader: blocking reads, framing by the header, each packet queued.
void BlockingReadLoop(std::uint16_t port, std::size_t count) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::vector<std::uint8_t> buf(1 << 20);
  std::size_t have = 0, packets = 0;
  while (packets < count) {
    ssize_t r = ::recv(fd, buf.data() + have, buf.size() - have, 0);
    if (r <= 0) break;
    have += std::size_t(r);
    std::size_t at = 0;
    while (have - at >= 8) {
      std::uint32_t len;
      std::memcpy(&len, buf.data() + at + 4, 4);
      if (have - at < 8 + len) break;
      Buffer view = Buffer::View(buf.data() + at, 8 + len);
      QueueReceivedPacket(&view);
      at += 8 + len;
      ++packets;
    }
    std::memmove(buf.data(), buf.data() + at, have - at);
    have -= at;
  }
  ::close(fd);
}

// Packets/s of `count` packets arriving in the event queue, taken out and freed.
double QueueRate(FloodServer& server, std::size_t body, std::size_t count, bool throughSockwell) {
  std::thread serving = server.Serve(body, count);
  CGXApp& app = CGXApp::GetInstance();
  auto start = Clock::now();
  std::thread reader;
  if (throughSockwell)
    GetHallNet().Connect("127.0.0.1", server.Port());
  else
    reader = std::thread(BlockingReadLoop, server.Port(), count);
  std::size_t packets = 0;
  AppEvent e;
  while (packets < count) {
    if (!app.TakeEvent(e)) {
      std::this_thread::yield();
      continue;
    }
    if (e.source == EVENT_PACKET) {
      DeletePacket(e.payload);
      ++packets;
    }
  }
  double rate = packets / Seconds(start);
  if (throughSockwell)
    GetHallNet().Close();
  else
    reader.join();
  serving.join();
  while (app.TakeEvent(e)) {
  }
  return rate;
}

double LuaRate(const char* body, int rounds) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterGXPacket(L);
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

int main() {
  auto folder = std::filesystem::temp_directory_path() / ("gx-net-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);

  FloodServer server;
  std::printf("%-34s %14s %14s %8s\n", "case", "figure/s", "baseline/s", "ratio");
  for (std::size_t body : {std::size_t(64), std::size_t(4096)}) {
    std::size_t count = body == 64 ? 2000000 : 200000;
    double base = 0, queued = 0;
    for (int run = 0; run < 3; ++run) {  // best of three each, interleaved
      base = std::max(base, QueueRate(server, body, count, false));
      queued = std::max(queued, QueueRate(server, body, count, true));
    }
    std::printf("packets %4zu B body into the queue   %14.0f %14.0f %8.2f\n", body, queued, base, queued / base);
  }
  int rounds = 200000;
  double packet = LuaRate(kPacketRounds, rounds), table = LuaRate(kTableRounds, rounds);
  std::printf("%-34s %14.0f %14.0f %8.2f\n", "Lua 20-field packet write+read", packet, table, packet / table);
  std::filesystem::remove_all(folder);
  return 0;
}
