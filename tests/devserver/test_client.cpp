/*
 * A blocking TCP client for the loopback interface that sends and receives framed packets over one
 * socket. Connect must succeed before anything else is called. Receive builds a packet from two
 * exact reads, header then body, and ReceiveType repeats it until the wanted type comes. Reads
 * wait in poll against a deadline, so a silent server fails a test instead of hanging it.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

// Closing here is also how a test drops a connection: it destroys the client.
TestClient::~TestClient() {
  if (fd_ >= 0) ::close(fd_);
}

// When connecting fails the socket stays in fd_ and the destructor closes it.
bool TestClient::Connect(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool TestClient::Send(std::uint32_t type, const protocol::Bytes& body) {
  protocol::Bytes wire = protocol::Frame(type, body);
  std::size_t sent = 0;
  while (sent < wire.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error return; SIGPIPE would end the whole test process.
    ssize_t n = ::send(fd_, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
}

bool TestClient::ReadExact(std::uint8_t* out, std::size_t n, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t got = 0;
  while (got < n) {
    int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    // One deadline covers all n bytes, however they trickle in. A negative time must not reach
    // poll, which would then wait without limit.
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return false;
    ssize_t r = ::recv(fd_, out + got, n - got, 0);
    if (r <= 0) return false;
    got += std::size_t(r);
  }
  return true;
}

std::optional<TestPacket> TestClient::Receive(int timeoutMs) {
  std::uint8_t header[8];
  if (!ReadExact(header, 8, timeoutMs)) return std::nullopt;
  auto h = protocol::ParseHeader(header);
  // Refuses bodies over 1 MiB before resize allocates them.
  if (!h || h->length > (1u << 20)) return std::nullopt;
  TestPacket p;
  p.type = h->type;
  p.body.resize(h->length);
  // Header and body each get the full timeout, so one packet may take twice as long.
  if (h->length && !ReadExact(p.body.data(), h->length, timeoutMs)) return std::nullopt;
  return p;
}

// Packets of other types are dropped, so a test must ask for types in the order they arrive. The
// timeout applies anew to each of up to 64 packets.
std::optional<TestPacket> TestClient::ReceiveType(std::uint32_t type, int timeoutMs) {
  for (int i = 0; i < 64; ++i) {
    auto p = Receive(timeoutMs);
    if (!p || p->type == type) return p;
  }
  return std::nullopt;
}

// Returns the bytes read before the close, possibly 0, or the largest size_t when the time runs
// out first.
std::size_t TestClient::DrainUntilClosed(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t total = 0;
  std::uint8_t buf[4096];
  while (true) {
    int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return std::size_t(-1);
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return std::size_t(-1);
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r == 0) return total;
    if (r < 0) return total;  // reset by the peer counts as closed
    total += std::size_t(r);
  }
}

bool TestClient::ClosedByPeer(int timeoutMs) { return DrainUntilClosed(timeoutMs) != std::size_t(-1); }
