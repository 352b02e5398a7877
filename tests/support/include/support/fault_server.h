// The misbehaving HTTP/1.1 server of fault_server.py as a separate process:
// cut, stalled, length-less, chunked and range-ignoring answers, on a
// loopback port, for the download and updater tests and the benchmarks.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct FaultRequest {
  std::string path;
  std::string range;
  std::string ifRange;
  std::string version;  // "HTTP/1.1"
};

class FaultServer {
 public:
  // Serves `root`; its control files live in `control` (made when missing).
  FaultServer(std::filesystem::path root, std::filesystem::path control);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The faults as a JSON object (see fault_server.py), for every later request.
  void SetFaults(const std::string& json);
  std::vector<FaultRequest> Requests() const;
  std::vector<std::string> RequestedPaths() const;
  // Waits (bounded) until an answer for `path` is held at its stall point.
  bool WaitForStall(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  // Lets every held answer go on (and any later one pass its stall point).
  void Release();

  static std::filesystem::path Script();

 private:
  std::filesystem::path root_;
  std::filesystem::path control_;
  int pid_ = -1;
  int stdinFd_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
