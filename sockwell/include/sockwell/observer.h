// The interface through which a ClientSocket reports to its user. The
// operations keep their order: users derive from it one class per connection.
#pragma once
#include <cstdint>

class Buffer;

class ITcpSocketClientObserver {
 public:
  virtual ~ITcpSocketClientObserver() = default;

  // 1, 2: the user's own connect and close, called by the user.
  virtual int Connect(const char* host, unsigned port) = 0;
  virtual int Close() = 0;
  // 3: asked before each notification; 0 makes the socket skip it.
  virtual int IsObserving() { return 1; }
  // 4: the connection is up (arguments: the local and the remote port).
  virtual void OnConnected(std::uint32_t localPort, std::uint32_t remotePort) = 0;
  // 5: exactly one whole packet (8-byte header and body); valid during the call only.
  virtual void OnReceive(Buffer* packet) = 0;
  // 6: the user's own send, called by the user.
  virtual int Send(Buffer* data) = 0;
  // 7: a send of `bytes` bytes went out whole.
  virtual int OnSent(std::int32_t bytes) {
    (void)bytes;
    return 1;
  }
  // 8: a socket error (errno-style code) just before the connection is closed.
  virtual int OnError(std::int32_t code) {
    (void)code;
    return 1;
  }
  // 9: the connection has ended: nonzero when the peer closed it or it
  // broke (a CloseReason), 0 when the user closed it with UnInite.
  virtual void OnClose(int reason) = 0;
  // 10: the packets of one read have all been handed on, or delivery
  // stopped for a pause or a close. A user that gathers received packets
  // hands them on here; it follows the last OnReceive on the same thread,
  // before any other notification.
  virtual void OnReceiveDone() {}
};

namespace sockwell {

// True on a socket's thread while it hands on the packets of one read:
// OnReceiveDone follows. False elsewhere (a packet handed to OnReceive by
// other code is not followed by it).
bool DeliveringReceives();

}  // namespace sockwell
