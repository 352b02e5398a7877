#include "hall_flood.h"

#include <chrono>
#include <string>

#include "body_fields.h"
#include "packets/packet_types.h"
#include "platform/codepage.h"
#include "platform_state.h"
#include "role.h"
#include "session.h"

namespace {

class HallFlood final : public SessionCompanion {
 public:
  HallFlood(DevSession& session, DevPlatformState& platform)
      : session_(session), platform_(platform), rate_(platform.options.hallFloodRate), timer_(platform.io) {}

  void Start() {
    if (rate_ == 0) {
      if (session_.Queued() == 0) Batch(256);
      return;
    }
    Tick(std::chrono::steady_clock::now());
  }

  // At full speed the next batch goes as soon as the last has gone out.
  bool QueueDrained() override {
    if (rate_ != 0) return false;
    Batch(256);
    return true;
  }

  void Closing() override {
    timer_.cancel();
    if (flooded_) platform_.record.Event(session_.Role().Name(), "flood sent=" + std::to_string(flooded_));
  }

 private:
  // Every 10 ms the packets the rate owes; a client that does not keep up
  // holds the server back at 4096 queued packets instead of growing it.
  void Tick(std::chrono::steady_clock::time_point last) {
    auto self = session_.shared_from_this();  // keeps the session, and so this flood, alive
    timer_.expires_after(std::chrono::milliseconds(10));
    timer_.async_wait([this, self, last](asio::error_code ec) {
      if (ec || self->Closing()) return;
      auto now = std::chrono::steady_clock::now();
      due_ += std::chrono::duration<double>(now - last).count() * rate_;
      int n = int(due_);
      due_ -= n;
      if (self->Queued() < 4096) Batch(n);
      Tick(now);
    });
  }

  void Batch(int n) {
    for (int i = 0; i < n; ++i) {
      protocol::Bytes out;
      PutWide(out, u"洪水", 13);
      PutWide(out, u"第" + platform::Utf8ToWide(std::to_string(++flooded_)) + u"条", 64);
      session_.Send(protocol::kChatBroadcast, out);
    }
  }

  DevSession& session_;
  DevPlatformState& platform_;
  const int rate_;
  asio::steady_timer timer_;
  double due_ = 0;             // packets owed at the rate
  std::uint64_t flooded_ = 0;  // packets queued by the flood
};

}  // namespace

void StartHallFlood(DevSession& session, DevPlatformState& platform) {
  const int rate = platform.options.hallFloodRate;
  if (rate < 0) return;
  platform.record.Event("hall", "flood rate=" + std::to_string(rate));
  auto flood = std::make_unique<HallFlood>(session, platform);
  HallFlood& started = *flood;
  session.Attach(std::move(flood));
  started.Start();
}
