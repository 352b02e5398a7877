// A blocking TCP client for the platform tests: whole packets in and out,
// every read bounded by a time-out so a silent server fails the test
// instead of hanging it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packets/protocol.h"
#include "support/files.h"

struct TestPacket {
  std::uint32_t type = 0;
  protocol::Bytes body;
};

class TestClient {
 public:
  TestClient() = default;
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connect(std::uint16_t port);
  bool Send(std::uint32_t type, const protocol::Bytes& body);
  // The next whole packet; nothing on time-out, a closed connection or a
  // packet cut short.
  std::optional<TestPacket> Receive(int timeoutMs = 3000);
  // Packets until one of `type` arrives (others are dropped).
  std::optional<TestPacket> ReceiveType(std::uint32_t type, int timeoutMs = 3000);
  // True when the server has closed the connection (end of stream) within the time.
  bool ClosedByPeer(int timeoutMs = 3000);
  // Bytes received before the connection ended (for cut-off packets).
  std::size_t DrainUntilClosed(int timeoutMs = 3000);

 private:
  bool ReadExact(std::uint8_t* out, std::size_t n, int timeoutMs);
  int fd_ = -1;
};

// The platform's record and accounts are read line by line.
using testsupport::ReadLines;
