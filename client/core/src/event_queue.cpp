// The event queue: producers on any thread, consumers on the UI thread.
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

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

void CGXApp::Append(const AppEvent& event, std::size_t bytes, bool whole) {
  if (whole) queued.records.Push(event);
  try {
    queued.entries.Push({event.source, event.payload, event.code, event.param1, event.param2,
                         static_cast<std::uint32_t>(bytes), whole ? 1u : 0u});
  } catch (const std::bad_alloc&) {
    if (whole) queued.records.PopBack();  // the two rings stay in step
    throw;
  }
  queued.bytes += bytes;
}

bool CGXApp::Enqueue(const AppEvent& event, std::size_t bytes) {
  const bool whole = !TextIsEmpty(event);  // before the lock: producers hold it briefly
  try {
    std::lock_guard<core::SpinLock> lock(queueLock);
    Append(event, bytes, whole);
    queuedCount.store(queued.entries.Size(), std::memory_order_release);
    UpdateBackPressure();
  } catch (const std::bad_alloc&) {
    return false;  // no room for it: the event is dropped
  }
  return true;
}

// The calls only set a flag or post to the socket threads, so they may run
// under the lock; making the decision and the call in one step keeps a
// pause and a resume from overtaking each other.
void CGXApp::UpdateBackPressure() {
  core::INetworkService* network = core::InstalledNetwork();
  const core::EventQueueSettings& s = queueSettings;
  const std::size_t events = queued.entries.Size() + takingLeft.load(std::memory_order_relaxed);
  const std::size_t bytes = queued.bytes + takingBytes.load(std::memory_order_relaxed);
  if (!receivingPaused.load(std::memory_order_relaxed)) {
    // One budget for the packets of all connections: those queued and the
    // bytes still in their read buffers. Reaching it is enough, so that a
    // packet as large as the bound is not followed by another.
    const std::size_t held = network ? network->HeldReadBytes() : 0;
    if (events > s.maxEvents || bytes + held >= s.maxPacketBytes) {
      receivingPaused.store(true, std::memory_order_relaxed);
      if (network) network->PauseReceiving();
    }
  } else if (events <= s.maxEvents / 2 && bytes <= s.maxPacketBytes / 2) {
    receivingPaused.store(false, std::memory_order_relaxed);
    if (network) network->ResumeReceiving();
  }
}

void CGXApp::PostAppEvent(const AppEvent& event) {
  if (Enqueue(event, 0)) platform::WakeLoop();
}

void CGXApp::PostPacketEvent(const AppEvent& event, std::size_t bodyBytes) {
  if (Enqueue(event, bodyBytes)) platform::WakeLoop();
}

void CGXApp::PostPacketEvents(const ReceivedPacket* packets, std::size_t count) {
  if (count == 0) return;
  std::size_t appended = 0;
  try {
    std::lock_guard<core::SpinLock> lock(queueLock);
    std::size_t bytes = 0;
    for (; appended < count; ++appended) {
      const ReceivedPacket& p = packets[appended];
      queued.entries.Push({EVENT_PACKET, p.handle, 0, 0, 0, p.bodyBytes, 0u});
      bytes += p.bodyBytes;
    }
    queued.bytes += bytes;
    queuedCount.store(queued.entries.Size(), std::memory_order_release);
    UpdateBackPressure();
  } catch (const std::bad_alloc&) {
  }
  // Events that could not be queued do not own their packets: free them.
  if (appended < count) {
    if (core::INetworkService* network = core::InstalledNetwork()) {
      for (std::size_t i = appended; i < count; ++i) network->FreePacket(packets[i].handle);
    }
  }
  if (appended > 0) platform::WakeLoop();
}

bool CGXApp::ReceivingPaused() { return receivingPaused.load(); }

bool CGXApp::MayResume() const {
  const core::EventQueueSettings& s = queueSettings;
  return takingLeft.load(std::memory_order_relaxed) + queuedCount.load(std::memory_order_relaxed) <= s.maxEvents / 2 &&
         takingBytes.load(std::memory_order_relaxed) <= s.maxPacketBytes / 2;
}

bool CGXApp::TakeEvent(AppEvent& out) {
  if (taking.entries.Empty()) {
    // A consumer that finds the queue empty does not take the lock the
    // producers need: it reads the count they leave.
    if (queuedCount.load(std::memory_order_acquire) == 0) return false;
    // Everything queued now becomes the consumer's batch in one step.
    std::lock_guard<core::SpinLock> lock(queueLock);
    if (queued.entries.Empty()) return false;
    taking.Swap(queued);
    queued.bytes = 0;
    queuedCount.store(0, std::memory_order_relaxed);
    takingLeft.store(taking.entries.Size(), std::memory_order_relaxed);
    takingBytes.store(taking.bytes, std::memory_order_relaxed);
  }
  const QueuedEvent entry = taking.entries.Front();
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
  taking.bytes -= entry.bytes;
  takingLeft.store(taking.entries.Size(), std::memory_order_relaxed);
  takingBytes.store(taking.bytes, std::memory_order_relaxed);
  // Resuming is decided under the lock, and only once the queue may be
  // down to the resume point: not on every event.
  if (receivingPaused.load(std::memory_order_relaxed) && MayResume()) {
    std::lock_guard<core::SpinLock> lock(queueLock);
    UpdateBackPressure();
  }
  return true;
}

std::size_t CGXApp::QueuedEventCount() {
  std::lock_guard<core::SpinLock> lock(queueLock);
  return queued.entries.Size() + takingLeft.load(std::memory_order_relaxed);
}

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
