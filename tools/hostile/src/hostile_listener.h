// A listening port of the hostile platform that can stop completing
// connections: silent (it never accepts, so the client's connection is up
// and nothing comes) or full (its listen backlog is filled by connections
// of its own, so a client's connection attempt is never answered).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <asio.hpp>

class HostileListener {
 public:
  enum class Mode { Accepting, Silent, Full };
  using OnAccept = std::function<void(asio::ip::tcp::socket)>;

  HostileListener(asio::io_context& io, const std::string& host, std::string name, OnAccept onAccept);
  std::uint16_t Port() const { return port_; }
  // Accepting, or stuck in `mode` for `period` (forever when zero).
  void Set(Mode mode, std::chrono::milliseconds period = {});

 private:
  void Accept();
  void Fill();

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::string name_;
  OnAccept onAccept_;
  std::uint16_t port_ = 0;
  Mode mode_ = Mode::Silent;
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> fillers_;
  std::set<std::uint16_t> fillerPorts_;  // their connections are not the client's
};
