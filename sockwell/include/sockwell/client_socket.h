// One TCP client connection with its own thread. ConnectServer, SendIOData
// and UnInite may be called from any thread, including from inside the
// observer's callbacks; callbacks arrive on the socket's thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ITcpSocketClientObserver;

enum CLIENT_CLOSE_TYPE : int { CLIENT_CLOSE_NORMAL = 0 };

// Arguments of OnClose (never 0: 0 means the user closed with UnInite).
enum CloseReason : int {
  CLOSE_PEER = 1,      // the peer closed the connection
  CLOSE_BROKEN = 2,    // read or send error
  CLOSE_PROTOCOL = 3,  // a header announced a body above the limit
};

struct SocketSettings {
  std::uint32_t connectTimeoutMs = 10000;
  std::uint32_t maxBodyBytes = 16u * 1024 * 1024;
  // Queued sends that make no progress in this time break the connection
  // (a partly sent packet would corrupt the stream).
  std::uint32_t sendTimeoutMs = 10000;
  // Bytes waiting to go out on one connection; a send that would go beyond
  // them fails and breaks the connection rather than wait for the peer.
  std::uint32_t sendQueueBytes = 8u * 1024 * 1024;
};

class InitSocket {
 public:
  // Nothing to set up on this platform beyond the defaults; returns 0.
  static std::uint32_t StartUp();
  static void CleanUp();
  // Settings that ClientSockets start with.
  static SocketSettings DefaultSettings();
};

class ClientSocket {
 public:
  ClientSocket();
  // Closes the connection and joins the thread; must not run on that thread.
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  void RegSocketEventObserver(ITcpSocketClientObserver* observer);
  // Takes effect from the next ConnectServer.
  void SetSettings(const SocketSettings& settings);

  // Connects (closing a previous connection first); blocks until connected,
  // refused or timed out. Nonzero when connected. Called on the socket's own
  // thread (from a callback) it cannot wait for itself and returns 0.
  int ConnectServer(const char* host, unsigned port);
  // The same without waiting (any thread): `done` runs on the socket's thread
  // with the result once connected (after OnConnected, before the first
  // OnReceive), refused, timed out or ended by UnInite or a newer connect.
  // It is not called once the socket is being destroyed.
  void ConnectServerAsync(const char* host, unsigned port, std::function<void(int)> done);
  // Copies the block into the connection's send queue and returns at once:
  // nonzero when queued. The socket's thread writes the queue out in order.
  // From the moment a connect is asked for, sends queue for that connection
  // and go out once it is up; a connect that fails drops them. 0 without a
  // connection or connect under way, or when the queue is full: the
  // connection is then ended and reported broken (OnClose(CLOSE_BROKEN)),
  // a connect under way fails.
  int SendIOData(const unsigned char* data, int length);
  // Stops and resumes reading from the connection (any thread). A pause
  // stops delivery after the packet being delivered; packets already read
  // wait and come first on resuming. The peer is slowed by TCP's own window.
  // Nothing is dropped; the state carries over to later connections.
  void PauseReading();
  void ResumeReading();
  // Closes the connection; OnClose(0) follows on the socket's thread when it
  // was up. Waits for the close unless called on the socket's thread.
  void UnInite(CLIENT_CLOSE_TYPE type);

  bool IsConnected() const;
  // Why the last ConnectServer failed: "connection refused", "timed out",
  // "no route to host", "network unreachable", "name not resolved", "no
  // address" (an empty host or a port above 65535) or the system's text;
  // empty after a connect that succeeded.
  std::string LastConnectFailure() const;

 private:
  // The socket's thread: runs the connection's I/O until destruction.
  void ThreadFunc();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};
