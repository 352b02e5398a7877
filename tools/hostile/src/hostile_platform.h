// The hostile platform: login, registration, hall, game and picture servers
// on loopback, each connection a seeded hostile stream (hostile_script.h),
// and two ports that never complete a connection (one silent, one with its
// backlog full) for server lists to name. After each connection a server
// may stop completing connections for a while. One thread runs it all.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct HostilePlatformOptions {
  std::string host = "127.0.0.1";
  std::uint64_t seed = 1;
  // The chance that a login connection answers the login as a real server would.
  double validLogin = 0.6;
  // The chance that a server stops completing connections after one.
  double stuck = 0.1;
  std::filesystem::path recordFile;  // empty: standard output
};

struct HostilePlatformPorts {
  std::uint16_t login = 0, reg = 0, hall = 0, game = 0, pic = 0, silent = 0, blackhole = 0;
};

class HostilePlatform {
 public:
  explicit HostilePlatform(HostilePlatformOptions options);
  ~HostilePlatform();
  // Binds every port; false (with a message on stderr) when one cannot be had.
  bool Start();
  const HostilePlatformPorts& Ports() const;
  // Runs until Stop() (callable from any thread).
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
