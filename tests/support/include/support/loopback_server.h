// A small TCP server on 127.0.0.1 for the network tests: accepts clients,
// writes exactly the chunks a test gives it (so packets can be split across
// writes or packed into one), closes on request and records every byte each
// client sent. Plain POSIX sockets, so it shares no code with the client.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "support/loopback_socket.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline Bytes Packet(std::uint32_t type, const Bytes& body) {
  // Sized once and filled by index: growing an 8-byte vector by insert, and
  // even a guarded copy into it, makes GCC 12 see a copy past its old end
  // where the body is an empty literal (a false -Warray-bounds).
  Bytes out(8 + body.size());
  auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) {
    out[i] = std::uint8_t(type >> (8 * i));
    out[4 + i] = std::uint8_t(n >> (8 * i));
  }
  for (std::size_t i = 0; i < body.size(); ++i) out[8 + i] = body[i];
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Splits a byte stream back into packets [type][len][body].
struct WirePacket {
  std::uint32_t type;
  Bytes body;
};
inline std::vector<WirePacket> SplitPackets(const Bytes& stream) {
  std::vector<WirePacket> out;
  std::size_t at = 0;
  auto u32 = [&](std::size_t p) {
    return std::uint32_t(stream[p]) | std::uint32_t(stream[p + 1]) << 8 | std::uint32_t(stream[p + 2]) << 16 |
           std::uint32_t(stream[p + 3]) << 24;
  };
  while (stream.size() - at >= 8) {
    std::uint32_t len = u32(at + 4);
    if (stream.size() - at - 8 < len) break;
    out.push_back({u32(at), Bytes(stream.begin() + at + 8, stream.begin() + at + 8 + len)});
    at += 8 + len;
  }
  return out;
}

class LoopbackServer {
 public:
  explicit LoopbackServer(int backlog = 16) {
    listen_ = testsupport::BindLoopback(port_, backlog);
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    Wake();
    thread_.join();
    for (Conn& c : conns_)
      if (c.fd >= 0) ::close(c.fd);
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const { return port_; }

  bool WaitForConnections(std::size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return conns_.size() >= n; });
  }
  std::size_t Connections() {
    std::lock_guard lock(m_);
    return conns_.size();
  }
  // One write() of the whole chunk (blocking until the kernel took it).
  bool Send(std::size_t conn, const Bytes& bytes) {
    int fd = Fd(conn);
    std::size_t at = 0;
    while (fd >= 0 && at < bytes.size()) {
      ssize_t r = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (r <= 0) return false;
      at += static_cast<std::size_t>(r);
    }
    return fd >= 0;
  }
  // Writes the chunks one by one with a pause between them, so the client
  // sees them in separate reads.
  bool SendSplit(std::size_t conn, const std::vector<Bytes>& chunks) {
    for (const Bytes& c : chunks) {
      if (!Send(conn, c)) return false;
      std::this_thread::sleep_for(15ms);
    }
    return true;
  }
  void Close(std::size_t conn) {
    std::lock_guard lock(m_);
    if (conn < conns_.size() && conns_[conn].fd >= 0) {
      ::shutdown(conns_[conn].fd, SHUT_RDWR);
      conns_[conn].closedByUs = true;
    }
    Wake();
  }
  // Ends the connection with a reset (RST) instead of an orderly close.
  void Reset(std::size_t conn) {
    std::lock_guard lock(m_);
    if (conn < conns_.size() && conns_[conn].fd >= 0) {
      linger hard{1, 0};
      ::setsockopt(conns_[conn].fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      ::close(conns_[conn].fd);
      conns_[conn].fd = -1;
      conns_[conn].closedByUs = true;
    }
    Wake();
  }
  bool WaitForBytes(std::size_t conn, std::size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return conn < conns_.size() && conns_[conn].received.size() >= n; });
  }
  // Waits until the client has closed its side of the connection.
  bool WaitForPeerClose(std::size_t conn, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return conn < conns_.size() && conns_[conn].peerClosed; });
  }
  Bytes Received(std::size_t conn) {
    std::lock_guard lock(m_);
    return conn < conns_.size() ? conns_[conn].received : Bytes{};
  }
  std::vector<WirePacket> ReceivedPackets(std::size_t conn) { return SplitPackets(Received(conn)); }
  // Stops reading from the clients (their sends then fill the buffers).
  void PauseReading(bool paused) {
    std::lock_guard lock(m_);
    paused_ = paused;
    Wake();
  }

 private:
  struct Conn {
    int fd = -1;
    Bytes received;
    bool peerClosed = false;
    bool closedByUs = false;
  };

  int Fd(std::size_t conn) {
    std::lock_guard lock(m_);
    return conn < conns_.size() ? conns_[conn].fd : -1;
  }
  void Wake() {
    char b = 0;
    [[maybe_unused]] ssize_t r = ::write(wake_[1], &b, 1);
  }
  void Run() {
    std::vector<std::uint8_t> chunk(65536);
    for (;;) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      std::vector<std::size_t> which;
      {
        std::lock_guard lock(m_);
        if (stop_) return;
        if (!paused_)
          for (std::size_t i = 0; i < conns_.size(); ++i)
            if (conns_[i].fd >= 0 && !conns_[i].peerClosed) {
              fds.push_back({conns_[i].fd, POLLIN, 0});
              which.push_back(i);
            }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) {
        char drain[64];
        [[maybe_unused]] ssize_t r = ::read(wake_[0], drain, sizeof drain);
      }
      if (fds[1].revents & POLLIN) {
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          int one = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          std::lock_guard lock(m_);
          conns_.push_back(Conn{fd, {}, false, false});
          cv_.notify_all();
        }
      }
      for (std::size_t k = 0; k < which.size(); ++k) {
        if (!fds[k + 2].revents) continue;
        // Under the lock, and only while the descriptor is still the one
        // polled: Reset closes it from the test's thread (the number could
        // meanwhile name another socket). The read does not wait.
        std::lock_guard lock(m_);
        Conn& c = conns_[which[k]];
        if (c.fd != fds[k + 2].fd) continue;
        ssize_t r = ::recv(c.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (r > 0)
          c.received.insert(c.received.end(), chunk.begin(), chunk.begin() + r);
        else if (r == 0 || (errno != EAGAIN && errno != EINTR))
          c.peerClosed = true;
        cv_.notify_all();
      }
    }
  }

  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Conn> conns_;
  bool stop_ = false;
  bool paused_ = false;
  std::thread thread_;
};

// A port on 127.0.0.1 with nothing listening: connects are refused at once.
// The socket stays bound (never listened) for the life of the process, so no
// other test running meanwhile can take the port and start answering on it.
inline std::uint16_t ClosedPort() {
  std::uint16_t port = 0;
  testsupport::BindLoopback(port, -1);  // the socket is deliberately kept open
  return port;
}

// A listener whose accept queue is full: the kernel drops further SYNs, so a
// connect to it neither succeeds nor is refused until its timeout.
class FullBacklogListener {
 public:
  FullBacklogListener() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 0);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{listen_, POLLIN, 0};
    ::poll(&p, 1, 5000);  // the filler now sits in the accept queue
  }
  ~FullBacklogListener() {
    ::close(filler_);
    ::close(listen_);
  }
  std::uint16_t Port() const { return port_; }

  // Opens the gate: the filler leaves the queue, and the next connection (a
  // client's retried request) completes and is accepted. Its socket (for
  // the caller to close), or -1 when none comes within `limit`.
  int AdmitNext(std::chrono::milliseconds limit = 10s) {
    int queued = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (queued >= 0) ::close(queued);
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return -1;
    return ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  }

  // Reads `n` bytes from an admitted socket; fewer when it ends or `limit` passes.
  static Bytes Read(int fd, std::size_t n, std::chrono::milliseconds limit = 10s) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint8_t chunk[4096];
    while (out.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      ssize_t r = ::recv(fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
      if (r <= 0) break;
      out.insert(out.end(), chunk, chunk + r);
    }
    return out;
  }

 private:
  int listen_ = -1, filler_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testsupport
