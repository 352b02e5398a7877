// The development platform: the five servers of the client's protocol on
// loopback, one Asio thread for all of them, and an HTTP update server.
//
// The demo hall's packets on the hall and picture connections are listed in
// packets/packet_types.h. Packet types a rules file defines (rules.h) are
// answered by it first, on every server but login and registration, for
// identified clients.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct DevPlatformOptions {
  std::string host = "127.0.0.1";
  std::uint16_t loginPort = 0, regPort = 0, hallPort = 0, gamePort = 0, picPort = 0, httpPort = 0;
  std::filesystem::path accountsFile;
  std::filesystem::path recordFile;  // empty: standard output
  std::filesystem::path httpRoot;    // empty: no HTTP server
  // Fault injection for tests: "after-connect", "after-login-reply",
  // "mid-server-list", "after-identify"; empty for none.
  std::string dropStep;
  // Serve HTTP files at this many KiB per second (0: at once), so that a
  // download's progress can be watched.
  int httpRateKiB = 0;
  // Answer every registration with 7 (system busy).
  bool registrationBusy = false;
  // Each received packet's body in the record as hexadecimal and text runs.
  bool dumpBodies = false;
  // A Lua rules file answering the author's packet types (rules.h); empty for none.
  std::filesystem::path rulesFile;
  // Hostile servers for tests and benchmarks:
  // once a hall client has identified, send it chat broadcasts (1004) at
  // this many a second; 0 as fast as the connection takes them; -1 never.
  int hallFloodRate = -1;
  // Answer every registration request with this many refusals (results 0
  // and 2 to 7 in turn) instead of one answer; 0 answers normally.
  int registrationReplies = 0;
  // Cut (or pad with zeros) every login reply body to this many bytes; -1 keeps them.
  int loginReplyLength = -1;
  // Seat a robot opposite a player who has waited alone at a table of the
  // demo game this many seconds; 0 never.
  int robotAfterSeconds = 5;
};

struct DevPlatformPorts {
  std::uint16_t login = 0, reg = 0, hall = 0, game = 0, pic = 0, http = 0;
};

class DevPlatform {
 public:
  explicit DevPlatform(DevPlatformOptions options);
  ~DevPlatform();
  // Binds every server; false (with a message on stderr) when a port is taken.
  bool Start();
  const DevPlatformPorts& Ports() const;
  // Runs until Stop() (callable from any thread or a signal-watching thread).
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
