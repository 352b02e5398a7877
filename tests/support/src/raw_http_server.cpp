/*
 * A loopback HTTP server that plays scripted bytes, pauses and stalls, for testing how a client
 * copes with odd answers. An acceptor thread gives each connection its own thread, which reads one
 * request head, records it, asks the responder for steps and plays them in order. Waiting threads
 * look at stopping_ again and again, which lets the destructor join them.
 */
#include "support/raw_http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace testsupport {
namespace {

// The longest time a thread waiting on a socket takes to notice stopping_.
constexpr int kPollMs = 20;
// Checked before each read, so a head can pass it by one buffer before the connection is given up.
constexpr std::size_t kMaxRequest = 64 * 1024;

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

RawRequest ParseRequest(const std::string& head) {
  RawRequest request;
  std::size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const std::size_t a = first.find(' ');
  const std::size_t b = first.find(' ', a + 1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the two characters "/a". Without
  // a second space the rest of the line is the target.
  if (a != std::string::npos) request.target = first.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? lineEnd : lineEnd - start);
    const std::size_t colon = line.find(':');
    // This also passes over the blank line that ends the head.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // A value of spaces alone becomes empty, as npos erases everything.
    value.erase(0, value.find_first_not_of(' '));
    // Names are stored in lower case for Field(); a repeated field keeps its last value.
    request.fields[Lower(line.substr(0, colon))] = value;
  }
  return request;
}

}  // namespace

std::string RawRequest::Field(const std::string& name) const {
  auto it = fields.find(Lower(name));
  return it == fields.end() ? std::string() : it->second;
}

RawHttpServer::RawHttpServer(Responder respond) : respond_(std::move(respond)) {
  std::uint16_t port = 0;
  listenFd_ = testsupport::BindLoopback(port, 64);
  if (listenFd_ < 0) throw std::runtime_error("raw server: cannot listen on loopback");
  port_ = port;
  // Started last, when the socket and the port are in place.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  // Ends the pauses of trickling answers at once; the other waits end by their poll timeout.
  wake_.notify_all();
  acceptor_.join();
  // The acceptor has ended: nobody adds connections any more.
  for (std::thread& connection : connections_) connection.join();
  ::close(listenFd_);
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RawRequest> RawHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

// Adds the line ends but no fields of its own, so a Content-Length has to come from the caller.
std::string RawHttpServer::Answer(const std::string& statusLine, const std::vector<std::string>& fields,
                                  const std::string& body) {
  std::string text = statusLine + "\r\n";
  for (const std::string& field : fields) text += field + "\r\n";
  return text + "\r\n" + body;
}

void RawHttpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

void RawHttpServer::Serve(int fd) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (stopping_ || head.size() > kMaxRequest) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const RawRequest request = ParseRequest(head);
  {
    // Released before the responder runs, which may therefore call Requests() without a deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(request);
  }
  for (const RawStep& step : respond_(request)) {
    if (!Play(fd, step)) return;
  }
  ::shutdown(fd, SHUT_WR);
}

// Returns whether the next step may follow; false ends the connection.
bool RawHttpServer::Play(int fd, const RawStep& step) {
  auto sendAll = [fd](const char* data, std::size_t size) {
    while (size > 0) {
      // One send may take only part of the data. MSG_NOSIGNAL turns a vanished client into an
      // error instead of a signal that ends the test program.
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  };
  switch (step.kind) {
    case RawStep::Send:
      return sendAll(step.bytes.data(), step.bytes.size());
    case RawStep::Trickle: {
      // 200 bytes per second give a pause of 5000 microseconds; zero or less counts as 1.
      const auto pause = std::chrono::microseconds(1000000 / (step.perSecond > 0 ? step.perSecond : 1));
      for (char byte : step.bytes) {
        if (!sendAll(&byte, 1)) return false;
        std::unique_lock<std::mutex> guard(lock_);
        // The wait lets go of lock_, so other connections can record requests meanwhile.
        if (wake_.wait_for(guard, pause, [this] { return stopping_.load(); })) return false;
      }
      return true;
    }
    case RawStep::Stall:
      // Held until the client hangs up: its own limits must end the wait.
      while (!stopping_) {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buffer[256];
        // Bytes that still arrive are read and dropped, or poll would return at once each time.
        if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 || ::recv(fd, buffer, sizeof buffer, 0) <= 0)
          return false;
      }
      return false;
  }
  return false;
}

}  // namespace testsupport
