/*
 * Accepts connections on one thread and gives each client a thread of its own, which reads framed
 * requests, records them and answers according to the mode and the chosen result. The recorded
 * requests, the hold flag, the thread list and the client sockets share one mutex, while the stop
 * flag, result and connection count are atomic. A held request is recorded first and then waits on
 * the condition variable, so a test can see it before the reply goes out.
 */
#include "fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include "support/loopback_socket.h"

FixtureServer::FixtureServer(Mode mode) : mode_(mode) {
  // Serve reads listenFd_, so it is set before the thread starts.
  listenFd_ = testsupport::BindLoopback(port_, 8);
  acceptor_ = std::thread([this] { Serve(); });
}

FixtureServer::~FixtureServer() {
  // Set before Hold, which takes the mutex and notifies, so a waiting handler wakes and finds
  // stop_ true.
  stop_ = true;
  Hold(false);
  ::shutdown(listenFd_, SHUT_RDWR);
  // Once the acceptor has ended, threads_ no longer grows and can be walked.
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined without the mutex, because a handler may still need it to finish.
  for (auto& t : threads_) t.join();
  ::close(listenFd_);
}

void FixtureServer::Hold(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = hold;
  released_.notify_all();
}

std::vector<protocol::LoginRequest> FixtureServer::LoginRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_;
}

std::vector<protocol::RegistrationRequest> FixtureServer::RegistrationRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return registrations_;
}

void FixtureServer::Serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 100 ms limit lets the loop look at stop_ even when nobody connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    clientFds_.push_back(fd);
    threads_.emplace_back([this, fd] {
      Handle(fd);
      ::close(fd);
    });
  }
}

bool FixtureServer::ReadExact(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // recv may deliver only part of n, so the loop goes on from where it stopped. An empty body (n
    // = 0) succeeds without reading.
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

void FixtureServer::Handle(int fd) {
  for (;;) {
    std::uint8_t head[8];
    if (!ReadExact(fd, head, 8)) return;
    auto header = protocol::ParseHeader(protocol::View(head, 8));
    // A body of 65536 bytes is accepted, one of 65537 ends the connection before anything is
    // allocated.
    if (!header || header->length > 1 << 16) return;
    std::vector<std::uint8_t> body(header->length);
    if (!ReadExact(fd, body.data(), body.size())) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (header->type == protocol::kLoginRequest) {
        if (auto r = protocol::DecodeLoginRequest(body)) logins_.push_back(*r);
      } else if (header->type == protocol::kRegistrationRequest) {
        if (auto r = protocol::DecodeRegistrationRequest(body)) registrations_.push_back(*r);
      }
      // The wait releases the mutex, so other clients and the getters go on while this reply is
      // held.
      released_.wait(lock, [this] { return !hold_ || stop_; });
    }
    if (stop_) return;
    Answer(fd, header->type);
  }
}

void FixtureServer::Answer(int fd, std::uint32_t type) {
  std::vector<protocol::Bytes> out;
  if (mode_ == Mode::Login && type == protocol::kLoginRequest) {
    std::uint8_t result = result_;
    if (result == 1) {
      protocol::PlayerRecord record{};
      record[protocol::kResultOffset] = 1;
      record[protocol::kSylIdOffset] = 100;
      out.push_back(protocol::Frame(protocol::kLoginReply, protocol::EncodeLoginReply(record)));
      out.push_back(protocol::Frame(protocol::kServerList,
                                    protocol::EncodeServerList({{1, 4000, u"127.0.0.1"}, {7, 4001, u"127.0.0.1"}})));
    } else {
      out.push_back(protocol::Frame(protocol::kLoginReply, protocol::EncodeLoginRefusal(result)));
    }
  } else if (mode_ == Mode::Registration && type == protocol::kRegistrationRequest) {
    out.push_back(protocol::Frame(protocol::kRegistrationReply, protocol::EncodeRegistrationReply(result_)));
  }
  for (const auto& packet : out) {
    std::size_t sent = 0;
    while (sent < packet.size()) {
      // MSG_NOSIGNAL turns a write to a closed client into an error return instead of a SIGPIPE
      // that would end the test process.
      ssize_t w = ::send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
      if (w <= 0) return;
      sent += std::size_t(w);
    }
  }
}
