// One client connection of a platform server: packets read one after the
// other and handed to the server's role, a queue of packets to send, and
// closing at once or once the queue has gone out. Used on the network thread.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <asio.hpp>

#include "packets/protocol.h"

class DevRole;
struct DevPlatformState;

// Work that runs beside a session's own reading and writing (the hall flood).
class SessionCompanion {
 public:
  virtual ~SessionCompanion() = default;
  // The send queue has gone out; true when the companion has queued more.
  virtual bool QueueDrained() = 0;
  // The session is closing.
  virtual void Closing() = 0;
};

class DevSession : public std::enable_shared_from_this<DevSession> {
 public:
  DevSession(DevPlatformState& platform, DevRole& role, asio::ip::tcp::socket socket);

  // Records the connection, sends the role's identify demand and reads.
  void Start();
  void Send(std::uint32_t type, const protocol::Bytes& payload);
  // Bytes as they go on the wire (a packet cut short, for fault injection).
  void SendWire(protocol::Bytes wire);
  // Closes after what is queued has gone out; nothing more is read.
  void CloseAfterSend();
  void Close();

  DevRole& Role() const { return role_; }
  bool Closing() const { return closing_; }
  std::size_t Queued() const { return outgoing_.size(); }
  void Attach(std::unique_ptr<SessionCompanion> companion) { companion_ = std::move(companion); }

  // Who is on the connection, for the servers that clients identify on.
  bool identified = false;
  int heartbeats = 0;
  std::int32_t sylId = 0;
  std::u16string nickname;

 private:
  void ReadHeader();
  void WriteNext();

  DevPlatformState& platform_;
  DevRole& role_;
  asio::ip::tcp::socket socket_;
  std::array<std::uint8_t, 8> header_{};
  protocol::Bytes body_;
  std::deque<protocol::Bytes> outgoing_;
  bool closing_ = false;
  bool closeWhenSent_ = false;  // close once the queue has gone out
  std::unique_ptr<SessionCompanion> companion_;
};

// Binds `role`'s server on the platform's host and `port` (0: a free one)
// and starts accepting sessions; false (with a message on stderr) when the
// port cannot be had.
bool ListenFor(DevPlatformState& platform, DevRole& role, std::uint16_t port, std::uint16_t& bound);
