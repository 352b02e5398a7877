/*
 * A listening port that can stop completing connections and later recover. Set makes each change
 * of mode: it cancels or starts accepting, fills or frees the backlog, and may arm a timer that
 * returns to Accepting. The handlers capture `this`, so the listener must outlive them.
 */
#include "hostile_listener.h"

using asio::ip::tcp;

namespace {
// The smallest backlog: two connections waiting fill it.
constexpr int kBacklog = 1;
constexpr int kFillers = 3;
}  // namespace

HostileListener::HostileListener(asio::io_context& io, const std::string& host, std::string name, OnAccept onAccept)
    : io_(io), acceptor_(io), timer_(io), name_(std::move(name)), onAccept_(std::move(onAccept)) {
  // Port 0 lets the kernel choose; port_ reads the choice back.
  tcp::endpoint ep(asio::ip::make_address(host), 0);
  acceptor_.open(ep.protocol());
  acceptor_.bind(ep);
  acceptor_.listen(kBacklog);
  port_ = acceptor_.local_endpoint().port();
}

void HostileListener::Set(Mode mode, std::chrono::milliseconds period) {
  // Drops the return to Accepting that an earlier Set may have armed.
  timer_.cancel();
  const Mode was = mode_;
  mode_ = mode;
  if (was == Mode::Accepting && mode != Mode::Accepting) {
    asio::error_code ignored;
    acceptor_.cancel(ignored);
  }
  if (was == Mode::Full && mode != Mode::Full) {
    // fillerPorts_ is kept, because fillers already in the backlog still come out of Accept after
    // closing.
    for (auto& s : fillers_) {
      asio::error_code ignored;
      s->close(ignored);
    }
    fillers_.clear();
  }
  if (mode == Mode::Full && was != Mode::Full) Fill();
  if (mode == Mode::Accepting && was != Mode::Accepting) Accept();
  // A period of zero keeps the mode until the next Set.
  if (mode != Mode::Accepting && period.count() > 0) {
    timer_.expires_after(period);
    timer_.async_wait([this](asio::error_code ec) {
      if (!ec) Set(Mode::Accepting);
    });
  }
}

void HostileListener::Accept() {
  acceptor_.async_accept([this](asio::error_code ec, tcp::socket s) {
    if (ec || mode_ != Mode::Accepting) return;  // cancelled: silent or full now
    asio::error_code e2;
    auto peer = s.remote_endpoint(e2);
    // Erasing the port lets a later client that gets the same number through.
    if (!e2 && fillerPorts_.erase(peer.port())) {
      s.close(e2);
    } else {
      onAccept_(std::move(s));
    }
    if (mode_ == Mode::Accepting) Accept();
  });
}

// Connections of our own that nobody accepts fill the backlog; the kernel
// then drops a client's connection request as if nobody were there.
void HostileListener::Fill() {
  const tcp::endpoint to(acceptor_.local_endpoint().address(), port_);
  for (int i = 0; i < kFillers; ++i) {
    auto s = std::make_shared<tcp::socket>(io_);
    asio::error_code ec;
    s->open(to.protocol(), ec);
    if (!ec) s->bind(tcp::endpoint(to.address(), 0), ec);
    if (ec) continue;
    // Binding before connecting makes the port known before Accept can meet it.
    fillerPorts_.insert(s->local_endpoint().port());
    s->async_connect(to, [s](asio::error_code) {});
    fillers_.push_back(s);
  }
}
