/*
 * Carries framed packets between a client's socket and the role that serves its port. ListenFor
 * opens a port and Accept makes a session for each client; the session reads a header, then its
 * body, hands the packet to the role and reads on. Replies go through a queue written one at a
 * time. The platform's session set and the pending handlers keep a session alive until Close takes
 * it out of the set.
 */
#include "session.h"

#include <iostream>

#include "drop_steps.h"
#include "packet_dump.h"
#include "platform_state.h"
#include "role.h"

using asio::ip::tcp;

namespace {

constexpr std::uint32_t kMaxBody = 1 << 20;

void Accept(DevPlatformState& platform, tcp::acceptor& acc, DevRole& role) {
  acc.async_accept([&platform, &acc, &role](asio::error_code ec, tcp::socket s) {
    if (ec) return;  // acceptor closed
    auto session = std::make_shared<DevSession>(platform, role, std::move(s));
    // Inserted before Start, which may close the session at once and erase it again.
    platform.sessions.insert(session);
    session->Start();
    // Each accept serves one client, so the next is asked for here.
    Accept(platform, acc, role);
  });
}

}  // namespace

DevSession::DevSession(DevPlatformState& platform, DevRole& role, tcp::socket socket)
    : platform_(platform), role_(role), socket_(std::move(socket)) {}

void DevSession::Start() {
  platform_.record.Event(role_.Name(), "connected");
  if (platform_.options.dropStep == drop_step::kAfterConnect) return Close();
  if (auto kind = role_.DemandedKind()) Send(protocol::kIdentifyDemand, protocol::EncodeIdentifyDemand(*kind));
  ReadHeader();
}

void DevSession::ReadHeader() {
  auto self = shared_from_this();
  asio::async_read(socket_, asio::buffer(header_), [self](asio::error_code ec, std::size_t) {
    if (ec) return self->Close();
    auto h = protocol::ParseHeader(self->header_);
    // The length is checked before the body is allocated: up to 1048576 bytes pass, one more
    // closes the connection.
    if (!h || h->length > kMaxBody) {
      self->platform_.record.Event(self->role_.Name(), "broken-header");
      return self->Close();
    }
    self->body_.assign(h->length, 0);
    asio::async_read(self->socket_, asio::buffer(self->body_),
                     [self, type = h->type](asio::error_code ec2, std::size_t) {
                       if (ec2) return self->Close();
                       DevRecord& record = self->platform_.record;
                       record.Packet(self->role_.Name(), type, self->body_.size());
                       if (self->platform_.options.dumpBodies)
                         for (const std::string& line : DumpBody(self->body_)) record.Detail(line);
                       self->role_.OnPacket(*self, type, self->body_);
                       // The role may have closed the session, or asked for it, while answering.
                       // Reading on only now also keeps header_ and body_ free for reuse.
                       if (!self->closing_ && !self->closeWhenSent_) self->ReadHeader();
                     });
  });
}

void DevSession::Send(std::uint32_t type, const protocol::Bytes& payload) { SendWire(protocol::Frame(type, payload)); }

void DevSession::SendWire(protocol::Bytes wire) {
  if (closing_) return;
  outgoing_.push_back(std::move(wire));
  // A length of 1 means no write was running. A second Send during the write only queues, and
  // WriteNext picks it up, so writes never overlap.
  if (outgoing_.size() == 1) WriteNext();
}

void DevSession::WriteNext() {
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(outgoing_.front()), [self](asio::error_code ec, std::size_t) {
    if (ec) return self->Close();
    // The buffer must stay in the queue until its write is done, since asio does not copy it.
    self->outgoing_.pop_front();
    if (!self->outgoing_.empty()) return self->WriteNext();
    if (self->companion_ && self->companion_->QueueDrained()) return;  // its first Send writes
    if (self->closeWhenSent_) self->Close();
  });
}

void DevSession::CloseAfterSend() {
  closeWhenSent_ = true;
  // With packets still queued, WriteNext closes after the last one.
  if (outgoing_.empty()) Close();
}

void DevSession::Close() {
  // Closing the socket makes pending operations fail, and their handlers call Close again; this
  // turns those calls into nothing.
  if (!socket_.is_open()) return;
  // Set before the companion and the role are told, so whatever they send from there is dropped.
  closing_ = true;
  if (companion_) companion_->Closing();
  asio::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  platform_.record.Event(role_.Name(), "closed");
  role_.OnClosed(*this);
  platform_.sessions.erase(shared_from_this());
}

bool ListenFor(DevPlatformState& platform, DevRole& role, std::uint16_t port, std::uint16_t& bound) {
  try {
    auto acc = std::make_unique<tcp::acceptor>(platform.io);
    tcp::endpoint ep(asio::ip::make_address(platform.options.host), port);
    acc->open(ep.protocol());
    acc->set_option(tcp::acceptor::reuse_address(true));
    acc->bind(ep);
    acc->listen();
    // Port 0 lets the system choose, so the real port is read back.
    bound = acc->local_endpoint().port();
    Accept(platform, *acc, role);
    // Moving the pointer leaves the acceptor at the address that the pending accept refers to.
    platform.acceptors.push_back(std::move(acc));
    return true;
  } catch (const std::exception& e) {
    std::cerr << "gxdevserver: cannot listen for " << role.Name() << " on " << platform.options.host << ":" << port
              << ": " << e.what() << "\n";
    return false;
  }
}
