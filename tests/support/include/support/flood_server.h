// A loopback server in a child process that writes a stream of packets as
// fast as the system takes it. Being another process, its CPU time is not
// counted in the bench's own figures. Start it before the bench makes any
// thread (it forks).
#pragma once
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/loopback_socket.h"

namespace netbench {

class FloodServer {
 public:
  FloodServer() {
    listen_ = testsupport::BindLoopback(port_, 4);
    int command[2];
    if (listen_ < 0 || ::pipe(command) != 0) {
      std::perror("flood server");
      std::exit(1);
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(command[1]);
      ::prctl(PR_SET_NAME, "flood server");  // tells it apart in profiles
      ServeCommands(command[0]);
      ::_exit(0);
    }
    ::close(command[0]);
    ::close(listen_);
    command_ = command[1];
  }
  ~FloodServer() {
    ::close(command_);  // the child ends when it reads the end of its commands
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  FloodServer(const FloodServer&) = delete;
  FloodServer& operator=(const FloodServer&) = delete;

  std::uint16_t Port() const { return port_; }

  // The next client to connect receives `count` packets of `type` with
  // `body`-byte bodies, then the end of the stream.
  void Expect(std::uint32_t body, std::uint64_t count, std::uint32_t type = 1) {
    Order order{body, type, count};
    if (::write(command_, &order, sizeof order) != sizeof order) std::perror("flood server order");
  }

 private:
  struct Order {
    std::uint32_t body;
    std::uint32_t type;
    std::uint64_t count;
  };

  void ServeCommands(int commands) {
    Order order;
    while (::read(commands, &order, sizeof order) == sizeof order) {
      int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      Flood(c, order);
      ::shutdown(c, SHUT_WR);
      char sink[4096];
      while (::recv(c, sink, sizeof sink, 0) > 0) {
      }  // until the client closes
      ::close(c);
    }
  }

  // Writes whole runs of packets from one block of about 1 MiB.
  static void Flood(int c, const Order& order) {
    std::size_t packet = 8 + order.body;
    std::size_t perBlock = std::max<std::size_t>(1, (1u << 20) / packet);
    std::vector<std::uint8_t> block;
    block.reserve(perBlock * packet);
    for (std::size_t i = 0; i < perBlock; ++i) {
      const std::uint8_t header[8] = {std::uint8_t(order.type),       std::uint8_t(order.type >> 8),
                                      std::uint8_t(order.type >> 16), std::uint8_t(order.type >> 24),
                                      std::uint8_t(order.body),       std::uint8_t(order.body >> 8),
                                      std::uint8_t(order.body >> 16), std::uint8_t(order.body >> 24)};
      block.insert(block.end(), header, header + 8);
      block.insert(block.end(), order.body, 0x5A);
    }
    for (std::uint64_t sent = 0; sent < order.count; sent += perBlock) {
      std::size_t n = std::size_t(std::min<std::uint64_t>(perBlock, order.count - sent)) * packet;
      for (std::size_t at = 0; at < n;) {
        ssize_t r = ::send(c, block.data() + at, n - at, MSG_NOSIGNAL);
        if (r <= 0) return;
        at += std::size_t(r);
      }
    }
  }

  int listen_ = -1;
  int command_ = -1;
  pid_t child_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace netbench
