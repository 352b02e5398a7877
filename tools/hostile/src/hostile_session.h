// One connection of the hostile platform: runs its script's steps one
// after the other (one write outstanding at a time, so the platform's own
// memory stays small whatever the script sends) while it reads and splits
// what the client sends. Used on the platform's one network thread.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

#include "hostile_script.h"

// A line for the record of the run.
using HostileLog = std::function<void(const std::string&)>;

class HostileSession : public std::enable_shared_from_this<HostileSession> {
 public:
  HostileSession(asio::ip::tcp::socket socket, HostileScript script, std::string name, HostileLog log);
  void Start();
  // Ends the session at once (the platform stops).
  void Stop();

 private:
  void Read();
  void Split();
  void Step();
  void Run(HostileStep step);
  void Write(std::size_t from, std::size_t to, std::function<void()> then);
  void TrickleByte(std::size_t at);
  void After(std::chrono::milliseconds pause, std::function<void()> then);
  void End(const std::string& why, bool reset = false);

  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  HostileScript script_;
  std::string name_;
  HostileLog log_;
  std::chrono::steady_clock::time_point start_;
  HostileStep current_;
  std::deque<HostileStep> replies_;
  std::array<std::uint8_t, 4096> readBuffer_{};
  protocol::Bytes received_;  // client bytes not split into packets yet
  std::size_t clientPackets_ = 0, awaitedPackets_ = 0;
  bool awaiting_ = false;
  bool ended_ = false;
  std::uint64_t packetsSent_ = 0, bytesSent_ = 0;
};
