// The event queue: producers on any thread, consumers on the UI thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "producer_ring.h"

#include "core/gx_app.h"
#include "core/services.h"
#include "core/window_message_ids.h"
#include "platform/message_loop.h"
#include "platform/termination.h"

void PostAppEvent(const AppEvent& event) { CGXApp::GetInstance().PostAppEvent(event); }

namespace {

const char kNoText[sizeof AppEvent::text] = {};

// Whether the record's text is all zero bytes (the event then needs no room for it).
bool TextIsEmpty(const AppEvent& event) { return std::memcmp(event.text, kNoText, sizeof kNoText) == 0; }

}  // namespace

namespace {

// The posting thread's ring in the application it last posted to. When the
// thread ends, the ring is marked so that the consumer drops it once empty.
struct PostingThread {
  std::uint64_t app = 0;
  std::shared_ptr<core::ProducerRing> ring;
  ~PostingThread() {
    if (ring) ring->ended.store(true, std::memory_order_release);
  }
};
thread_local PostingThread postingThread;

std::atomic<std::uint64_t> queueSerials{0};

}  // namespace

std::uint64_t CGXApp::NewQueueSerial() { return queueSerials.fetch_add(1, std::memory_order_relaxed) + 1; }

core::ProducerRing& CGXApp::OwnRing() {
  PostingThread& self = postingThread;
  if (self.app != queueSerial) {
    auto ring = std::make_shared<core::ProducerRing>();
    {
      std::lock_guard<std::mutex> lock(ringsLock);
      rings.push_back(ring);
      ringsVersion.fetch_add(1, std::memory_order_release);
    }
    if (self.ring) self.ring->ended.store(true, std::memory_order_release);  // an earlier application's
    self.ring = std::move(ring);
    self.app = queueSerial;
  }
  return *self.ring;
}

// Read what the consumer took first: the posted counts only grow, so the
// difference never goes below zero.
std::size_t CGXApp::EventsHeld() const {
  const std::uint64_t taken = ticketsTaken.load(std::memory_order_acquire);
  return static_cast<std::size_t>(ticketsIssued.load(std::memory_order_acquire) - taken);
}

std::size_t CGXApp::BytesHeld() const {
  const std::uint64_t taken = bytesTaken.load(std::memory_order_acquire);
  return static_cast<std::size_t>(bytesPosted.load(std::memory_order_acquire) - taken);
}

bool CGXApp::Enqueue(const AppEvent& event, std::size_t bytes) {
  const bool whole = !TextIsEmpty(event);  // before the lock: producers hold it briefly
  try {
    core::ProducerRing& ring = OwnRing();
    std::lock_guard<core::SpinLock> lock(ring.lock);
    // Room first: a ticket taken is an event the consumer waits for.
    ring.queued.MakeRoomFor(1, whole ? 1 : 0);
    const std::uint64_t posted = bytes != 0 ? bytesPosted.fetch_add(bytes, std::memory_order_relaxed)
                                            : bytesPosted.load(std::memory_order_relaxed);
    const std::uint64_t ticket = ticketsIssued.fetch_add(1, std::memory_order_acq_rel);
    if (whole) ring.queued.records.Push(event);
    ring.queued.entries.Push({ticket, event.source, event.payload, event.code, event.param1, event.param2,
                              static_cast<std::uint32_t>(bytes), whole ? 1u : 0u});
    ring.queuedCount.store(ring.queued.entries.Size(), std::memory_order_release);
    // Under the ring's lock: the consumer, taking this event, sees a pause it caused.
    UpdateBackPressureAfterPost(ring, ticket + 1, posted + bytes);
  } catch (const std::bad_alloc&) {
    return false;  // no room for it: the event is dropped
  }
  return true;
}

CGXApp::BoundChange CGXApp::DueBoundChange() const {
  const core::EventQueueSettings& s = queueSettings;
  const std::size_t events = EventsHeld();
  const std::size_t bytes = BytesHeld();
  if (!receivingPaused.load(std::memory_order_relaxed)) {
    if (events > s.maxEvents) return BoundChange::Pause;
    // One budget for the packets of all connections: those queued and the
    // bytes still in their read buffers. Reaching it is enough, so that a
    // packet as large as the bound is not followed by another.
    core::INetworkService* network = core::InstalledNetwork();
    const std::size_t held = network ? network->HeldReadBytes() : 0;
    return bytes + held >= s.maxPacketBytes ? BoundChange::Pause : BoundChange::None;
  }
  return events <= s.maxEvents / 2 && bytes <= s.maxPacketBytes / 2 ? BoundChange::Resume : BoundChange::None;
}

// The calls only set a flag or post to the socket threads, so they may run
// under the lock; deciding again under it and calling in the same step keeps
// a pause and a resume from overtaking each other.
void CGXApp::UpdateBackPressure() {
  if (DueBoundChange() == BoundChange::None) return;
  std::lock_guard<core::SpinLock> lock(backPressureLock);
  core::INetworkService* network = core::InstalledNetwork();
  switch (DueBoundChange()) {
    case BoundChange::Pause:
      receivingPaused.store(true, std::memory_order_relaxed);
      if (network) network->PauseReceiving();
      break;
    case BoundChange::Resume:
      receivingPaused.store(false, std::memory_order_relaxed);
      if (network) network->ResumeReceiving();
      break;
    case BoundChange::None:
      break;
  }
}

// A pause is due only when the events and bytes held reach the bound.
// Counted from what this thread posted against what the consumer had taken
// when the thread last looked, they are at least as many as now: while that
// stays below the bound, the consumer's counts (whose line it writes with
// every event) need not be read. While paused, a post only adds to the
// counts; resuming is the consumer's, which looks after every event it takes.
void CGXApp::UpdateBackPressureAfterPost(core::ProducerRing& ring, std::uint64_t issued, std::uint64_t posted) {
  if (receivingPaused.load(std::memory_order_relaxed)) return;
  const core::EventQueueSettings& s = queueSettings;
  auto below = [&] {
    if (issued - ring.seenTicketsTaken > s.maxEvents) return false;
    core::INetworkService* network = core::InstalledNetwork();
    const std::size_t held = network ? network->HeldReadBytes() : 0;
    return posted - ring.seenBytesTaken + held < s.maxPacketBytes;
  };
  if (below()) return;
  ring.seenBytesTaken = bytesTaken.load(std::memory_order_acquire);
  ring.seenTicketsTaken = ticketsTaken.load(std::memory_order_acquire);
  if (below()) return;
  UpdateBackPressure();
}

// Counted against the posted counts as the consumer last read them, the
// events and bytes held are no more than now: while that is above half the
// bound, resuming is not due, and the producers' line is left alone.
bool CGXApp::MayResume() {
  const core::EventQueueSettings& s = queueSettings;
  auto atHalf = [&] {
    const std::uint64_t taken = ticketsTaken.load(std::memory_order_relaxed);
    const std::uint64_t bytes = bytesTaken.load(std::memory_order_relaxed);
    return (consumerSeenIssued < taken || consumerSeenIssued - taken <= s.maxEvents / 2) &&
           (consumerSeenBytesPosted < bytes || consumerSeenBytesPosted - bytes <= s.maxPacketBytes / 2);
  };
  if (!atHalf()) return false;
  consumerSeenBytesPosted = bytesPosted.load(std::memory_order_acquire);
  consumerSeenIssued = ticketsIssued.load(std::memory_order_acquire);
  return atHalf();
}

void CGXApp::PostAppEvent(const AppEvent& event) {
  if (Enqueue(event, 0)) platform::WakeLoop();
}

void CGXApp::PostPacketEvent(const AppEvent& event, std::size_t bodyBytes) {
  if (Enqueue(event, bodyBytes)) platform::WakeLoop();
}

void CGXApp::PostPacketEvents(const ReceivedPacket* packets, std::size_t count) {
  if (count == 0) return;
  bool queued = false;
  try {
    core::ProducerRing& ring = OwnRing();
    std::lock_guard<core::SpinLock> lock(ring.lock);
    ring.queued.MakeRoomFor(count, 0);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += packets[i].bodyBytes;
    const std::uint64_t posted = bytes != 0 ? bytesPosted.fetch_add(bytes, std::memory_order_relaxed)
                                            : bytesPosted.load(std::memory_order_relaxed);
    const std::uint64_t first = ticketsIssued.fetch_add(count, std::memory_order_acq_rel);
    for (std::size_t i = 0; i < count; ++i) {
      ring.queued.entries.Push({first + i, EVENT_PACKET, packets[i].handle, 0, 0, 0, packets[i].bodyBytes, 0u});
    }
    ring.queuedCount.store(ring.queued.entries.Size(), std::memory_order_release);
    UpdateBackPressureAfterPost(ring, first + count, posted + bytes);
    queued = true;
  } catch (const std::bad_alloc&) {
  }
  if (!queued) {
    // Events that could not be queued do not own their packets: free them.
    if (core::INetworkService* network = core::InstalledNetwork()) {
      for (std::size_t i = 0; i < count; ++i) network->FreePacket(packets[i].handle);
    }
    return;
  }
  platform::WakeLoop();
}

bool CGXApp::ReceivingPaused() { return receivingPaused.load(); }

bool CGXApp::RefillTaking() {
  if (ringsVersion.load(std::memory_order_acquire) != consumerRingsVersion) {
    std::lock_guard<std::mutex> lock(ringsLock);
    try {
      consumerRings.clear();
      for (const auto& ring : rings) consumerRings.push_back(ring.get());
      consumerRingsVersion = ringsVersion.load(std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
      consumerRings.clear();  // copied again on the next pass
    }
  }
  bool tookAny = false, endedAny = false;
  for (core::ProducerRing* ring : consumerRings) {
    if (!ring->taking.entries.Empty()) continue;  // its queued events come after these
    // Read before the count: a thread's last events are counted before it is marked ended.
    endedAny = endedAny || ring->ended.load(std::memory_order_acquire);
    if (ring->queuedCount.load(std::memory_order_acquire) == 0) continue;
    std::lock_guard<core::SpinLock> lock(ring->lock);
    ring->taking.Swap(ring->queued);
    ring->queuedCount.store(0, std::memory_order_relaxed);
    tookAny = true;
  }
  if (endedAny) DropEndedRings();
  return tookAny;
}

// The rings of ended threads that the consumer has emptied hold nothing and get nothing more.
void CGXApp::DropEndedRings() {
  auto drained = [](const std::shared_ptr<core::ProducerRing>& ring) {
    return ring->ended.load(std::memory_order_acquire) && ring->queuedCount.load(std::memory_order_acquire) == 0 &&
           ring->taking.entries.Empty();
  };
  std::lock_guard<std::mutex> lock(ringsLock);
  const auto kept = std::remove_if(rings.begin(), rings.end(), drained);
  if (kept == rings.end()) return;
  rings.erase(kept, rings.end());
  ringsVersion.fetch_add(1, std::memory_order_release);
  consumerCurrent = nullptr;
  consumerRings.clear();
  consumerRingsVersion = 0;  // copied again on the next pass
}

core::ProducerRing* CGXApp::NextInOrder() {
  const std::uint64_t next = ticketsTaken.load(std::memory_order_relaxed);
  auto holdsNext = [next](const core::ProducerRing* ring) {
    return !ring->taking.entries.Empty() && ring->taking.entries.Front().ticket == next;
  };
  if (consumerCurrent && holdsNext(consumerCurrent)) return consumerCurrent;
  core::Backoff backoff;
  for (;;) {
    for (core::ProducerRing* ring : consumerRings) {
      if (holdsNext(ring)) return consumerCurrent = ring;
    }
    // A consumer that finds the queue empty does not take the locks the
    // producers need: it reads the count they leave.
    if (ticketsIssued.load(std::memory_order_acquire) == next) return nullptr;
    // A ticket is taken under its ring's lock just before its event goes
    // in: one not found yet is a few instructions away.
    if (!RefillTaking()) backoff.Wait();
  }
}

bool CGXApp::TakeEvent(AppEvent& out) {
  core::ProducerRing* ring = NextInOrder();
  if (!ring) return false;
  core::EventBatch& taking = ring->taking;
  const core::QueuedEvent entry = taking.entries.Front();
  taking.entries.Pop();
  if (entry.whole) {
    out = taking.records.Front();
    taking.records.Pop();
  } else {
    // Most events have no text, and the record they are taken into mostly
    // holds none either: reading it is cheaper than clearing it.
    if (!TextIsEmpty(out)) std::memset(out.text, 0, sizeof out.text);
    out.source = entry.source;
    out.payload = entry.payload;
    out.code = entry.code;
    out.param1 = entry.param1;
    out.param2 = entry.param2;
  }
  if (entry.bytes != 0) {
    bytesTaken.store(bytesTaken.load(std::memory_order_relaxed) + entry.bytes, std::memory_order_release);
  }
  ticketsTaken.store(entry.ticket + 1, std::memory_order_release);
  // Resuming is decided under the lock, and only once the queue may be
  // down to the resume point: not on every event.
  if (receivingPaused.load(std::memory_order_relaxed) && MayResume()) UpdateBackPressure();
  return true;
}

std::size_t CGXApp::QueuedEventCount() { return EventsHeld(); }

void CGXApp::HandlePacketEvent(AppEvent& event) {
  if (core::IMainWindow* window = core::ExistingMainWindow()) window->OnMessage(event);
  if (event.payload != 0) {
    if (core::INetworkService* network = core::InstalledServices().network) network->FreePacket(event.payload);
  }
  event.payload = 0;
}

bool CGXApp::DispatchEvent(AppEvent& event) {
  if (event.source == EVENT_CONTROL && event.code == CODE_RETURN_TO_LOGIN) {
    ReturnToLogin();
    return true;
  }
  core::IMainWindow* window = core::ExistingMainWindow();
  if (!window) return false;
  window->OnMessage(event);
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point BudgetEnd(std::uint32_t budgetMs) { return Clock::now() + std::chrono::milliseconds(budgetMs); }

}  // namespace

void CGXApp::DrainLoginEvents() {
  if (StopRequested()) {
    platform::PostQuitMessage(0);
    return;
  }
  // Only the events present now, and for at most the frame budget: one put
  // back below waits for the next pass, so the dialog gets to handle its
  // messages in between. A pass cut short by the budget wakes the loop again.
  const Clock::time_point end = BudgetEnd(queueSettings.frameBudgetMs);
  for (std::size_t count = QueuedEventCount(); count > 0; --count) {
    if (Clock::now() >= end) {
      platform::WakeLoop();
      return;
    }
    AppEvent event{};
    if (!TakeEvent(event)) return;
    if (event.source == EVENT_PACKET) {
      HandlePacketEvent(event);
      continue;
    }
    if (event.source != EVENT_CONTROL) continue;
    if (event.code == CODE_QUIT) {
      platform::PostQuitMessage(0);
      return;
    }
    if (event.code == CODE_LOGIN_PENDING) {
      std::int32_t busy = 0;
      platform::SendWindowMessage(loginDialogWindow, UM_QUERY_LOGIN_BUSY, reinterpret_cast<platform::WParam>(&busy), 0);
      if (busy != 0) {
        AppEvent pending{};
        pending.source = EVENT_CONTROL;
        pending.code = CODE_LOGIN_PENDING;
        Enqueue(pending, 0);  // no wake: the dialog's next message runs the next pass
      }
      continue;
    }
    DispatchEvent(event);
  }
}

bool CGXApp::RunFrame() {
  if (StopRequested()) return false;
  // The budget replaces draining until the queue is empty: the rest waits
  // for the next frame, and back-pressure holds the senders meanwhile.
  const Clock::time_point end = BudgetEnd(queueSettings.frameBudgetMs);
  AppEvent event{};
  while (Clock::now() < end && TakeEvent(event)) {
    const bool isControl = event.source == EVENT_CONTROL;
    const bool isQuit = isControl && event.code == CODE_QUIT;
    if (isControl) {
      if (event.code == CODE_RETURN_TO_LOGIN) {
        ReturnToLogin();
      } else {
        DispatchEvent(event);
      }
    } else if (event.source == EVENT_PACKET) {
      HandlePacketEvent(event);
    }
    if (isQuit || StopRequested()) return false;
  }
  DrawFrame();
  return true;
}

void CGXApp::DrawFrame() {
  if (core::IMainWindow* window = core::ExistingMainWindow()) {
    inTick = true;
    window->Tick();
    inTick = false;
  }
  if (core::ISoundService* sounds = core::InstalledServices().sounds) sounds->PollSounds();
}

bool CGXApp::WaitKeepingFramesDrawn(const std::function<bool()>& finished) {
  auto done = [&] { return finished() || StopRequested(); };
  auto frame = [this] {
    if (frameLoopRunning && !inTick) DrawFrame();
  };
  if (!platform::WaitKeepingWindowsAlive(done, core::kFramePeriod, frame)) {
    // Not on the UI thread: nothing here needs drawing, so block.
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return finished();
}

void CGXApp::RequestStop() {
  stopRequested = true;
  platform::EndModalDialogsForStop();
  platform::WakeLoop();
  platform::WakeWaits();
}

void CGXApp::WithdrawStopForTesting() {
  stopRequested = false;
  platform::AllowModalDialogsAgainForTesting();
}
