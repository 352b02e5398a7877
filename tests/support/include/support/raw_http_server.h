// A loopback server that answers each HTTP request with whatever bytes a
// test scripts: any status line, header set or body, cut at any byte, sent
// at a trickle, or stalled until the client gives up. For the tests of what
// the download library makes of answers that a real file server never gives.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RawRequest {
  std::string target;                         // as sent, e.g. "/f.dat"
  std::map<std::string, std::string> fields;  // names in lower case
  std::string Field(const std::string& name) const;
};

// One part of an answer, sent in order.
struct RawStep {
  enum Kind {
    Send,     // `bytes` at once
    Trickle,  // `bytes` one at a time, `perSecond` bytes a second
    Stall,    // nothing more until the client closes (or the server ends)
  };
  Kind kind = Send;
  std::string bytes;
  int perSecond = 0;
};
using RawAnswer = std::vector<RawStep>;

class RawHttpServer {
 public:
  // `respond` is called on a connection's own thread for every request;
  // after the answer's steps the connection is closed.
  using Responder = std::function<RawAnswer(const RawRequest&)>;
  explicit RawHttpServer(Responder respond);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<RawRequest> Requests() const;

  // A plain answer: status line, the given header lines and the body.
  static std::string Answer(const std::string& statusLine, const std::vector<std::string>& fields,
                            const std::string& body);

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool Play(int fd, const RawStep& step);

  Responder respond_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> connections_;
  std::vector<RawRequest> requests_;
};

}  // namespace testsupport
