#include "sockwell/client_socket.h"

#include <sys/socket.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "sockwell/buffer.h"
#include "sockwell/framer.h"
#include "sockwell/observer.h"

using asio::ip::tcp;

namespace {

// Set on every socket thread: a call from any socket's callback must not
// wait for another socket's thread (two callbacks doing so would deadlock).
thread_local bool t_onSocketThread = false;
thread_local bool t_delivering = false;

// Marks the delivery of one read's packets on this thread.
struct Delivering {
  Delivering() { t_delivering = true; }
  ~Delivering() { t_delivering = false; }
};

// A failed connect in the words a user reads.
std::string ConnectFailure(const asio::error_code& ec) {
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == asio::error::timed_out) return "timed out";
  if (ec == asio::error::host_unreachable) return "no route to host";
  if (ec == asio::error::network_unreachable) return "network unreachable";
  return ec.message();
}

// One TCP connection (or attempt). Handlers hold it by shared_ptr, so its
// socket and receive bytes outlive a close made while a callback runs.
struct Connection {
  Connection(asio::io_context& io, const SocketSettings& s)
      : socket(io), framer(s.maxBodyBytes), connectTimeoutMs(s.connectTimeoutMs), sendTimer(io) {}
  tcp::socket socket;
  sockwell::PacketFramer framer;
  std::uint32_t connectTimeoutMs;
  std::uint64_t generation = 0;  // socket thread, set when the attempt starts
  std::atomic<bool> brokenBySend{false};
  bool readParked = false;  // socket thread: reading stopped while paused

  // The send queue, under Impl::sendMutex. It fills from the moment the
  // connect is asked for and is written out once `up`. The front block is
  // being written while `writing`; a deque keeps it in place while others
  // are appended.
  std::deque<std::vector<unsigned char>> outbox;
  bool up = false;
  std::size_t outboxBytes = 0;
  std::size_t frontSent = 0;  // bytes of the front block already written
  bool writing = false;
  bool sendFailed = false;       // a full queue: the break is on its way
  asio::steady_timer sendTimer;  // socket thread: a write that makes no progress
};

}  // namespace

bool sockwell::DeliveringReceives() { return t_delivering; }

std::uint32_t InitSocket::StartUp() { return 0; }
void InitSocket::CleanUp() {}

SocketSettings InitSocket::DefaultSettings() { return {}; }

struct ClientSocket::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  asio::steady_timer connectTimer{io};
  tcp::resolver resolver{io};
  std::thread thread;

  std::recursive_mutex observerMutex;  // held while a notification runs
  ITcpSocketClientObserver* observer = nullptr;

  std::mutex settingsMutex;
  SocketSettings settings = InitSocket::DefaultSettings();

  // Socket thread only.
  std::uint64_t generation = 0;
  std::shared_ptr<Connection> current;  // connected
  std::shared_ptr<Connection> attempt;  // connecting
  std::function<void(int)> pending;     // told the result of the attempt

  // Why the last attempt failed (empty after a success), for the user's
  // messages; written on the socket thread before the result is given.
  std::mutex failureMutex;
  std::string lastFailure;
  void SetFailure(std::string why) {
    std::lock_guard lock(failureMutex);
    lastFailure = std::move(why);
  }

  // Senders use the connection under this lock; closing takes it too, so a
  // descriptor is never closed under a running send.
  std::mutex sendMutex;
  std::shared_ptr<Connection> sendTarget;
  std::atomic<bool> connected{false};
  std::atomic<bool> readPaused{false};

  bool OnOwnThread() { return io.get_executor().running_in_this_thread(); }

  template <class F>
  void Notify(F&& f) {
    std::lock_guard lock(observerMutex);
    if (observer && observer->IsObserving()) f(*observer);
  }

  // --- connecting ---
  // Any thread: the connection asked for takes the sends made from now on,
  // so a sender need not wait for the outcome; they go out once it is up.
  std::shared_ptr<Connection> NewSendTarget() {
    SocketSettings s;
    {
      std::lock_guard lock(settingsMutex);
      s = settings;
    }
    auto c = std::make_shared<Connection>(io, s);
    std::lock_guard lock(sendMutex);
    sendTarget = c;
    return c;
  }

  // Under sendMutex: the connection takes no more sends; what it holds goes
  // with it, as sends on a connection that failed.
  void ReleaseSendTarget(const std::shared_ptr<Connection>& c) {
    if (sendTarget == c) sendTarget.reset();
  }

  // Socket thread.
  void StartConnect(const std::shared_ptr<Connection>& c, const std::string& host, unsigned port,
                    std::function<void(int)> done) {
    CloseByUser(/*deferNotice=*/false);
    std::uint64_t gen = ++generation;
    c->generation = gen;
    pending = std::move(done);
    if (host.empty() || port > 65535) {
      {
        std::lock_guard lock(sendMutex);
        ReleaseSendTarget(c);
      }
      SetFailure("no address");
      Finish(0);
      return;
    }
    SetFailure("");
    attempt = c;
    connectTimer.expires_after(std::chrono::milliseconds(c->connectTimeoutMs));
    connectTimer.async_wait([this, gen](const asio::error_code& ec) {
      if (ec || !attempt || attempt->generation != gen) return;
      SetFailure("timed out");
      AbandonAttempt();
    });
    asio::error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    if (!ec) {
      ConnectTo(attempt, {tcp::endpoint(address, static_cast<unsigned short>(port))}, 0);
      return;
    }
    resolver.async_resolve(
        host, std::to_string(port),
        [this, c = attempt](const asio::error_code& rec, const tcp::resolver::results_type& results) {
          if (c != attempt) return;
          if (rec || results.empty()) {
            SetFailure("name not resolved");
            AbandonAttempt();
            return;
          }
          std::vector<tcp::endpoint> endpoints;
          for (const auto& r : results) endpoints.push_back(r.endpoint());
          ConnectTo(c, std::move(endpoints), 0);
        });
  }

  void ConnectTo(const std::shared_ptr<Connection>& c, std::vector<tcp::endpoint> endpoints, std::size_t i) {
    if (i >= endpoints.size()) {
      AbandonAttempt();
      return;
    }
    asio::error_code ignored;
    c->socket.close(ignored);
    tcp::endpoint target = endpoints[i];
    c->socket.async_connect(target, [this, c, endpoints = std::move(endpoints), i](const asio::error_code& ec) mutable {
      if (c != attempt) return;
      if (ec) {
        SetFailure(ConnectFailure(ec));
        ConnectTo(c, std::move(endpoints), i + 1);
        return;
      }
      Connected(c);
    });
  }

  void AbandonAttempt() {
    if (attempt) {
      {
        std::lock_guard lock(sendMutex);
        ReleaseSendTarget(attempt);
      }
      asio::error_code ignored;
      attempt->socket.close(ignored);
      attempt.reset();
    }
    resolver.cancel();
    connectTimer.cancel();
    Finish(0);
  }

  void Finish(int result) {
    if (pending) std::exchange(pending, nullptr)(result);
  }

  void Connected(const std::shared_ptr<Connection>& c) {
    connectTimer.cancel();
    attempt.reset();
    asio::error_code ec;
    c->socket.set_option(tcp::no_delay(true), ec);
    std::uint32_t localPort = 0, remotePort = 0;
    if (auto ep = c->socket.local_endpoint(ec); !ec) localPort = ep.port();
    if (auto ep = c->socket.remote_endpoint(ec); !ec) remotePort = ep.port();
    current = c;
    {
      // Sends made while connecting go out first, in their order.
      std::lock_guard lock(sendMutex);
      c->up = true;
      if (!c->outbox.empty() && !c->writing) {
        c->writing = true;
        asio::post(io, [this, c] { WriteNext(c); });
      }
    }
    connected = true;
    Notify([&](ITcpSocketClientObserver& o) { o.OnConnected(localPort, remotePort); });
    Finish(1);
    if (current == c) StartRead(c);
  }

  // --- receiving (socket thread) ---
  // Reads as much as the system holds, up to the framer's batch.
  void StartRead(const std::shared_ptr<Connection>& c) {
    std::span<unsigned char> room = c->framer.ReadRoom();
    c->socket.async_read_some(asio::buffer(room.data(), room.size()),
                              [this, c](const asio::error_code& ec, std::size_t n) { OnRead(c, ec, n); });
  }

  void OnRead(const std::shared_ptr<Connection>& c, const asio::error_code& ec, std::size_t n) {
    if (c != current) return;  // closed or replaced meanwhile
    if (ec) {
      int reason = c->brokenBySend ? CLOSE_BROKEN : ec == asio::error::eof ? CLOSE_PEER : CLOSE_BROKEN;
      Break(c, reason, ec == asio::error::eof ? 0 : ec.value());
      return;
    }
    c->framer.Commit(n);
    DeliverAndRead(c);
  }

  // Hands on the whole packets read so far, in place and under one hold of
  // the observer lock, then reads on. A close in a callback ends it at once;
  // a pause after the packet being delivered, the others wait in the framer.
  void DeliverAndRead(const std::shared_ptr<Connection>& c) {
    bool sound;
    {
      std::lock_guard lock(observerMutex);
      Delivering delivering;
      sound = c->framer.Drain([&](const unsigned char* packet, std::size_t length) {
        Buffer view = Buffer::View(packet, length, &c->framer);
        if (observer && observer->IsObserving()) observer->OnReceive(&view);
        return c == current && !readPaused;
      });
      if (observer && observer->IsObserving()) observer->OnReceiveDone();
    }
    if (c != current) return;
    if (!sound) {
      Break(c, CLOSE_PROTOCOL, EPROTO);
      return;
    }
    if (readPaused) {
      c->framer.Trim();      // a big packet's room is not kept while paused
      c->readParked = true;  // ResumeReading goes on from here
      return;
    }
    StartRead(c);
  }

  void Resume() {
    if (readPaused || !current || !current->readParked) return;
    std::shared_ptr<Connection> c = current;  // a callback may reset `current`
    c->readParked = false;
    DeliverAndRead(c);
  }

  // --- closing (socket thread) ---
  void Shut(const std::shared_ptr<Connection>& c) {
    asio::error_code ignored;
    c->socket.shutdown(tcp::socket::shutdown_both, ignored);
    {
      std::lock_guard lock(sendMutex);
      // The queue goes with the connection, once no write refers to it.
      ReleaseSendTarget(c);
    }
    c->sendTimer.cancel();
    c->socket.close(ignored);
    if (current == c) current.reset();
    connected = current != nullptr;
  }

  void Break(const std::shared_ptr<Connection>& c, int reason, int code) {
    Shut(c);
    if (code) Notify([&](ITcpSocketClientObserver& o) { o.OnError(code); });
    Notify([&](ITcpSocketClientObserver& o) { o.OnClose(reason); });
  }

  // The user's close: ends an attempt or the connection. The notice OnClose(0)
  // is posted when called from a callback so it never runs inside one.
  void CloseByUser(bool deferNotice) {
    if (attempt || pending) {
      ++generation;
      SetFailure("closed by the program");
      AbandonAttempt();
    }
    if (!current) return;
    FlushQueued(current);
    Shut(current);
    if (deferNotice)
      asio::post(io, [this] { Notify([](ITcpSocketClientObserver& o) { o.OnClose(0); }); });
    else
      Notify([](ITcpSocketClientObserver& o) { o.OnClose(0); });
  }

  // --- sending (any thread queues, the socket thread writes) ---
  int Send(const unsigned char* data, int length) {
    if (length < 0 || (length > 0 && !data)) return 0;
    std::uint32_t limit;
    {
      std::lock_guard lock(settingsMutex);
      limit = settings.sendQueueBytes;
    }
    std::lock_guard lock(sendMutex);
    std::shared_ptr<Connection> c = sendTarget;
    if (!c || c->sendFailed) return 0;
    const std::size_t n = static_cast<std::size_t>(length);
    if (c->outboxBytes + n > limit) {
      // The peer does not take what we send: waiting would block the caller,
      // dropping would corrupt the stream. The connection ends as broken,
      // an attempt as failed.
      c->sendFailed = true;
      asio::post(io, [this, c] {
        if (c == current) FailSend(c, ENOBUFS);
        if (c == attempt) {
          SetFailure("send queue full");
          AbandonAttempt();
        }
      });
      return 0;
    }
    c->outbox.emplace_back(data, data + n);
    c->outboxBytes += n;
    if (c->up && !c->writing) {
      c->writing = true;
      asio::post(io, [this, c] { WriteNext(c); });
    }
    return 1;
  }

  // Socket thread: hands the queue to the system as far as it takes it
  // without waiting, then waits until the socket can take more. Progress is
  // counted here only, so a close by the user knows what went out.
  void WriteNext(const std::shared_ptr<Connection>& c) {
    if (c != current) return;
    std::vector<std::int32_t> whole;
    bool blocked = false;
    int error = 0;
    {
      std::lock_guard lock(sendMutex);
      error = WriteQueued(*c, whole, blocked);
      if (!error && !blocked) c->writing = false;
    }
    for (std::int32_t n : whole) Notify([&](ITcpSocketClientObserver& o) { o.OnSent(n); });
    if (c != current) return;
    if (error) {
      FailSend(c, error);
      return;
    }
    if (!blocked) {
      c->sendTimer.cancel();
      return;
    }
    std::uint32_t timeoutMs;
    {
      std::lock_guard lock(settingsMutex);
      timeoutMs = settings.sendTimeoutMs;
    }
    c->sendTimer.expires_after(std::chrono::milliseconds(timeoutMs));
    c->sendTimer.async_wait([this, c](const asio::error_code& ec) {
      if (!ec && c == current) FailSend(c, ETIMEDOUT);
    });
    c->socket.async_wait(tcp::socket::wait_write, [this, c](const asio::error_code& ec) {
      if (c != current) return;
      if (ec) {
        FailSend(c, ec.value());
        return;
      }
      WriteNext(c);
    });
  }

  // Under sendMutex: writes queued blocks while the system takes them.
  // Returns an errno-style code on failure; `blocked` when the socket is full.
  static int WriteQueued(Connection& c, std::vector<std::int32_t>& whole, bool& blocked) {
    int fd = c.socket.native_handle();
    while (!c.outbox.empty()) {
      const std::vector<unsigned char>& front = c.outbox.front();
      if (c.frontSent < front.size()) {
        ssize_t r = ::send(fd, front.data() + c.frontSent, front.size() - c.frontSent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          blocked = true;
          return 0;
        }
        if (r < 0) return errno;
        c.frontSent += static_cast<std::size_t>(r);
        if (c.frontSent < front.size()) continue;
      }
      whole.push_back(static_cast<std::int32_t>(front.size()));
      c.outboxBytes -= front.size();
      c.outbox.pop_front();
      c.frontSent = 0;
    }
    return 0;
  }

  // Socket thread, before a close by the user: hands what the queue still
  // holds to the system without waiting, as a send made before the close
  // would have been. What the system cannot take at once goes with the
  // connection.
  void FlushQueued(const std::shared_ptr<Connection>& c) {
    std::vector<std::int32_t> whole;
    bool blocked = false;
    std::lock_guard lock(sendMutex);
    WriteQueued(*c, whole, blocked);
  }

  // A send that cannot complete: the peer may hold part of a packet, so
  // nothing sent later could be framed right.
  void FailSend(const std::shared_ptr<Connection>& c, int code) {
    c->brokenBySend = true;
    DeliverWhatArrived(c);
    if (c == current) Break(c, CLOSE_BROKEN, code);
  }

  // A peer that answers and resets at once (a refusal, say) makes our next
  // write fail while its answer still waits, in the framer or in the
  // system's buffer. The answer is handed on before the break is reported,
  // pause or not: the connection ends either way. A peer that keeps
  // sending is read for a bounded number of batches only.
  void DeliverWhatArrived(const std::shared_ptr<Connection>& c) {
    asio::error_code ec;
    c->socket.non_blocking(true, ec);
    for (int batch = 0; batch < 16 && !ec && c == current; ++batch) {
      std::span<unsigned char> room = c->framer.ReadRoom();
      const std::size_t n = c->socket.read_some(asio::buffer(room.data(), room.size()), ec);
      if (!ec) c->framer.Commit(n);
      std::lock_guard lock(observerMutex);
      Delivering delivering;
      const bool sound = c->framer.Drain([&](const unsigned char* packet, std::size_t length) {
        Buffer view = Buffer::View(packet, length);
        if (observer && observer->IsObserving()) observer->OnReceive(&view);
        return c == current;
      });
      if (observer && observer->IsObserving()) observer->OnReceiveDone();
      if (!sound) break;
    }
  }

  void SetReadPaused(bool paused) {
    readPaused = paused;
    if (!paused) asio::post(io, [this] { Resume(); });
  }
};

ClientSocket::ClientSocket() : impl_(std::make_shared<Impl>()) {
  impl_->thread = std::thread([this] { ThreadFunc(); });
}

ClientSocket::~ClientSocket() {
  {
    std::lock_guard lock(impl_->observerMutex);
    impl_->observer = nullptr;
  }
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl] {
    impl->pending = nullptr;  // nobody is left to tell
    impl->CloseByUser(false);
    impl->work.reset();
  });
  if (impl->thread.joinable()) impl->thread.join();
}

void ClientSocket::ThreadFunc() {
  t_onSocketThread = true;
  impl_->io.run();
}

void ClientSocket::RegSocketEventObserver(ITcpSocketClientObserver* observer) {
  std::lock_guard lock(impl_->observerMutex);
  impl_->observer = observer;
}

void ClientSocket::SetSettings(const SocketSettings& settings) {
  std::lock_guard lock(impl_->settingsMutex);
  impl_->settings = settings;
}

int ClientSocket::ConnectServer(const char* host, unsigned port) {
  if (impl_->OnOwnThread()) return 0;
  auto done = std::make_shared<std::promise<int>>();
  std::future<int> result = done->get_future();
  ConnectServerAsync(host, port, [done](int connected) { done->set_value(connected); });
  return result.get();
}

void ClientSocket::ConnectServerAsync(const char* host, unsigned port, std::function<void(int)> done) {
  std::string h = host ? host : "";
  Impl* impl = impl_.get();
  std::shared_ptr<Connection> c = impl->NewSendTarget();
  asio::post(impl->io,
             [impl, c, h, port, done = std::move(done)]() mutable { impl->StartConnect(c, h, port, std::move(done)); });
}

int ClientSocket::SendIOData(const unsigned char* data, int length) { return impl_->Send(data, length); }

void ClientSocket::PauseReading() { impl_->SetReadPaused(true); }
void ClientSocket::ResumeReading() { impl_->SetReadPaused(false); }

void ClientSocket::UnInite(CLIENT_CLOSE_TYPE) {
  Impl* impl = impl_.get();
  if (impl->OnOwnThread()) {
    impl->CloseByUser(true);
    return;
  }
  if (t_onSocketThread) {  // another socket's callback: do not wait for this thread
    asio::post(impl->io, [impl] { impl->CloseByUser(false); });
    return;
  }
  std::promise<void> done;
  std::future<void> closed = done.get_future();
  asio::post(impl->io, [impl, &done] {
    impl->CloseByUser(false);
    done.set_value();
  });
  closed.wait();
}

bool ClientSocket::IsConnected() const { return impl_->connected; }

std::string ClientSocket::LastConnectFailure() const {
  std::lock_guard lock(impl_->failureMutex);
  return impl_->lastFailure;
}
