// A small login and registration server on 127.0.0.1 for the dialog tests:
// it speaks the client's framing and answers with the protocol builders of
// client/net.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include "packets/protocol.h"

class FixtureServer {
 public:
  enum class Mode { Login, Registration };
  explicit FixtureServer(Mode mode);
  ~FixtureServer();

  int Port() const { return port_; }
  // Login: the result of the reply (1 sends the player record and a server
  // list). Registration: the result byte of the reply.
  void SetResult(std::uint8_t result) { result_ = result; }
  // While held, requests are recorded but not answered.
  void Hold(bool hold);

  int Connections() const { return connections_; }
  std::vector<protocol::LoginRequest> LoginRequests();
  std::vector<protocol::RegistrationRequest> RegistrationRequests();

 private:
  void Serve();
  void Handle(int fd);
  bool ReadExact(int fd, std::uint8_t* p, std::size_t n);
  void Answer(int fd, std::uint32_t type);

  Mode mode_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::uint8_t> result_{1};
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_ = false;
  std::vector<protocol::LoginRequest> logins_;
  std::vector<protocol::RegistrationRequest> registrations_;
  std::vector<std::thread> threads_;
  std::vector<int> clientFds_;
  std::thread acceptor_;
};
