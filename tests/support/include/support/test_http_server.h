// A real HTTP server on 127.0.0.1 for the download tests: serves the files
// of a folder (with byte ranges), records every request and can be told to
// misbehave for a path: answer with an error status, cut the connection
// after some bytes, or send slowly.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

struct RecordedRequest {
  std::string path;   // as requested, decoded
  std::string range;  // the Range header, empty when none
};

class TestHttpServer {
 public:
  explicit TestHttpServer(std::filesystem::path root);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& Root() const { return root_; }

  std::vector<RecordedRequest> Requests() const;
  std::vector<std::string> RequestedPaths() const;
  void ClearRequests();

  // The next `times` answers for `path` ("/a/b.dat") stop after `bytes` body bytes.
  void CutAfter(const std::string& path, std::int64_t bytes, int times);
  // Every answer for `path` has this status and no file.
  void AnswerStatus(const std::string& path, int status);
  // Answers for `path` send `chunk` bytes, then wait `pause`, until done.
  void SendSlowly(const std::string& path, std::size_t chunk, std::chrono::milliseconds pause);
  // Answers for `path` send `bytes` body bytes, then hold the rest back until
  // ReleaseHeld() (or the server ends; at most two minutes): a download that
  // stays in progress for as long as a test needs, however slow the machine.
  void HoldAfter(const std::string& path, std::int64_t bytes);
  void ReleaseHeld();

  // A loopback port that refuses connections: it stays bound for the life of
  // the process, never listening, so no other server can take it meanwhile.
  static int UnusedPort();

 private:
  struct Fault {
    std::int64_t cutAfter = -1;
    int cutTimes = 0;
    int status = 0;
    std::size_t slowChunk = 0;
    std::chrono::milliseconds slowPause{0};
    std::int64_t holdAfter = -1;
  };
  Fault TakeFault(const std::string& path);
  // Waits while answers are held; false when the server is ending.
  bool WaitWhileHeld();

  std::filesystem::path root_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::vector<RecordedRequest> requests_;
  std::map<std::string, Fault> faults_;
  std::condition_variable heldWake_;
  bool released_ = false;
  bool stopping_ = false;
};

}  // namespace testsupport
