#include "hostile_session.h"

using asio::ip::tcp;
using Kind = HostileStep::Kind;

namespace {
// What a client's packet may hold before the stream counts as unreadable.
constexpr std::uint32_t kLargestClientBody = 64 * 1024;
}  // namespace

HostileSession::HostileSession(tcp::socket socket, HostileScript script, std::string name, HostileLog log)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      script_(std::move(script)),
      name_(std::move(name)),
      log_(std::move(log)),
      start_(std::chrono::steady_clock::now()) {}

void HostileSession::Start() {
  log_(name_ + " accepted " + script_.Summary());
  Read();
  Step();
}

void HostileSession::Stop() {
  if (!ended_) End("stopped");
}

void HostileSession::Read() {
  auto self = shared_from_this();
  socket_.async_read_some(asio::buffer(readBuffer_), [self](asio::error_code ec, std::size_t n) {
    if (self->ended_) return;
    if (ec) return self->End("client gone (" + ec.message() + ")");
    self->received_.insert(self->received_.end(), self->readBuffer_.begin(), self->readBuffer_.begin() + n);
    self->Split();
    self->Read();
  });
}

// Whole client packets out of what has arrived; a header announcing more
// than a client ever sends makes the rest unreadable, so it is dropped.
void HostileSession::Split() {
  std::size_t at = 0;
  while (received_.size() - at >= 8) {
    auto h = protocol::ParseHeader(protocol::View(received_).subspan(at));
    if (h->length > kLargestClientBody) {
      received_.clear();
      return;
    }
    if (received_.size() - at < 8 + h->length) break;
    at += 8 + h->length;
    ++clientPackets_;
    script_.OnClientPacket(h->type, replies_);
  }
  received_.erase(received_.begin(), received_.begin() + std::ptrdiff_t(at));
  if (awaiting_ && clientPackets_ > awaitedPackets_) {
    awaiting_ = false;
    Step();
  }
}

void HostileSession::Step() {
  if (ended_) return;
  if (!replies_.empty()) {
    HostileStep reply = std::move(replies_.front());
    replies_.pop_front();
    return Run(std::move(reply));
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  Run(script_.Next(elapsed));
}

void HostileSession::Run(HostileStep step) {
  current_ = std::move(step);
  if (!current_.note.empty()) log_(name_ + " " + StepName(current_.kind) + " " + current_.note);
  const std::size_t size = current_.wire.size();
  switch (current_.kind) {
    case Kind::Send:
      return Write(0, size, [this] { After(current_.pause, [this] { Step(); }); });
    case Kind::Stall:
      return After(current_.pause, [this] { Step(); });
    case Kind::Trickle:
      return TrickleByte(0);
    case Kind::Await:
      if (clientPackets_ > awaitedPackets_) return Step();
      awaitedPackets_ = clientPackets_;
      awaiting_ = true;
      return;
    case Kind::Cut:
      return Write(0, current_.count, [this] { End("cut"); });
    case Kind::Reset:
      return End("reset", true);
    case Kind::Close:
      return End("closed");
  }
}

void HostileSession::Write(std::size_t from, std::size_t to, std::function<void()> then) {
  if (from >= to) return then();
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(current_.wire.data() + from, to - from),
                    [self, then = std::move(then)](asio::error_code ec, std::size_t n) {
                      if (self->ended_) return;
                      if (ec) return self->End("write failed (" + ec.message() + ")");
                      self->bytesSent_ += n;
                      ++self->packetsSent_;
                      then();
                    });
}

void HostileSession::TrickleByte(std::size_t at) {
  if (at >= current_.count) return Write(at, current_.wire.size(), [this] { Step(); });
  Write(at, at + 1, [this, at] { After(std::chrono::seconds(1), [this, at] { TrickleByte(at + 1); }); });
}

void HostileSession::After(std::chrono::milliseconds pause, std::function<void()> then) {
  if (pause.count() <= 0) {
    // Through the executor, so a long run of steps does not nest calls.
    return asio::post(socket_.get_executor(), [self = shared_from_this(), then = std::move(then)] {
      if (!self->ended_) then();
    });
  }
  timer_.expires_after(pause);
  timer_.async_wait([self = shared_from_this(), then = std::move(then)](asio::error_code ec) {
    if (ec || self->ended_) return;
    then();
  });
}

void HostileSession::End(const std::string& why, bool reset) {
  if (ended_) return;
  ended_ = true;
  asio::error_code ignored;
  timer_.cancel();
  if (reset)
    socket_.set_option(asio::socket_base::linger(true, 0), ignored);
  else
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  log_(name_ + " ended: " + why + " after " + std::to_string(bytesSent_) + " bytes in " + std::to_string(packetsSent_) +
       " writes");
}
