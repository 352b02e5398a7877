// The application object: process-wide state of a client run.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "core/app_event.h"
#include "core/spin_lock.h"
#include "core/records.h"
#include "stores/options_record.h"
#include "platform/instance_lock.h"
#include "platform/timer_queue.h"
#include "platform/window_messages.h"

namespace core {

struct ProducerRing;

struct TimerRecord {
  std::int32_t tag = 0;
  std::int32_t id = 0;
  platform::TimerQueue::TimerId handle = 0;  // 0 once deleted
};

// Bounds of the event queue and of the time a frame spends on it.
struct EventQueueSettings {
  // While the queue holds more events than maxEvents, or its packet bytes
  // and the connections' read buffers together reach maxPacketBytes, the
  // connections that feed it stop reading; they resume once the queue is
  // down to half of both.
  std::size_t maxEvents = 4096;
  std::size_t maxPacketBytes = 16u * 1024 * 1024;
  // Each frame (and each pass of the login loop) handles queued events for
  // at most this long, then draws: a flood never stops the frames.
  std::uint32_t frameBudgetMs = 20;
};

// The pace of the main phase's frames.
constexpr std::chrono::milliseconds kFramePeriod{40};

// The show command the phases pass to the login dialog ("shown normally").
constexpr int SHOW_NORMAL = 1;

}  // namespace core

class CGXApp {
 public:
  static CGXApp& GetInstance();
  // Destroys the object now (the entry point calls it before it returns, while
  // the services it closes are still alive); a later GetInstance makes a new one.
  static void DestroyInstance();
  virtual ~CGXApp();
  CGXApp(const CGXApp&) = delete;
  CGXApp& operator=(const CGXApp&) = delete;

  // Start-up pieces (see the entry point).
  // Takes the single-instance lock into instanceMutex; true when another
  // client holds it. A lock that cannot be made is reported on standard
  // error and the client runs without it.
  bool IsAnotherInstanceRunning();
  bool InitRuntime();
  bool RunLoginPhase(const std::u16string& commandLine, int showCommand);
  void RunMainPhase();
  void Shutdown();
  void ReturnToLogin();
  std::u16string GetWindowTitle();

  void SetLoginAccount(std::u16string_view name, int kind);
  void SetLoginPassword(std::u16string_view text);
  void SetRegisteredAccount(std::u16string_view name, std::u16string_view password);
  // The player record belongs to the UI thread. The connections' threads
  // (identify requests, heartbeats) read the copy it shares after each change.
  core::PlayerData& GetPlayer() { return player; }
  void SharePlayer();               // UI thread, after `player` changed
  core::PlayerData SharedPlayer();  // any thread
  // UI thread: a new record (a successful login's), stored and shared.
  void StorePlayer(const core::PlayerData& record);
  OptionsData& GetOptions() { return options; }

  // Event queue (any thread). Each posting thread appends to a ring of its
  // own; the events come out in the order in which they were posted.
  void PostAppEvent(const AppEvent& event);
  // A received packet's event; `bodyBytes` counts towards the queue's bound.
  void PostPacketEvent(const AppEvent& event, std::size_t bodyBytes);
  // Received packets' events (source EVENT_PACKET, payload the handle, all
  // else zero), in order, under one hold of the thread's ring lock and with
  // one wake.
  struct ReceivedPacket {
    std::uint32_t handle;
    std::uint32_t bodyBytes;
  };
  void PostPacketEvents(const ReceivedPacket* packets, std::size_t count);
  // Whether the queue has asked the connections to stop reading.
  bool ReceivingPaused();
  // The consumer's side: one thread at a time (the UI thread in the client).
  // It takes each ring's queued events in batches, one hold of the ring's
  // lock for all events queued there at that moment, and merges the rings
  // in posting order. `out` is filled whole. An empty queue takes no lock.
  bool TakeEvent(AppEvent& out);  // false when empty
  std::size_t QueuedEventCount();
  bool DispatchEvent(AppEvent& event);
  // Login phase: handles at most the events queued when it begins, so an
  // event put back while it runs waits for the next pass of the loop.
  void DrainLoginEvents();
  // One frame of the main phase: handles queued events for at most the
  // frame budget, then Tick, then the sounds. False when a CODE_QUIT event
  // or a stop request ends the phase.
  bool RunFrame();

  // UI thread: waits for work done on another thread (a connection being
  // made) while the windows keep drawing: in the main phase the frames go on
  // (Tick and the sounds; queued events wait for after the wait, and a wait
  // that starts inside a Tick draws no frame of its own). A stop request
  // ends the wait. True when `finished` came true, false on a stop.
  bool WaitKeepingFramesDrawn(const std::function<bool()>& finished);

  // A request from outside to end the run (SIGTERM, SIGINT, SIGHUP, the
  // tray's exit): ends every modal dialog, keeps new ones from opening, and
  // ends the running loop at its next pass, so the run ends in its normal
  // order. UI thread.
  void RequestStop();
  bool StopRequested() const { return stopRequested.load(); }
  // Tests that go on in the same process after a stop.
  void WithdrawStopForTesting();
  // Reads the queue's settings from local.ini [Client] (defaults above).
  void LoadQueueSettings();
  core::EventQueueSettings queueSettings;

  // Timers (UI thread).
  void AddTimer(std::int32_t id, std::uint32_t periodMs, std::int32_t tag);
  void RemoveTimer(std::int32_t id, std::int32_t tag);
  void RemoveTimersByTag(std::int32_t tag);
  const std::list<core::TimerRecord>& Timers() const { return timers; }
  // Runs on the timer-queue thread; only the heartbeat id has an effect.
  void TimerCallback(core::TimerRecord* record);

  // Fields, in the order of the application object.
  std::int32_t loginKind = 1;
  std::u16string accountName;     // at most 12 units
  std::u16string passwordDigest;  // 32 lower-case hex digits or empty
  std::u16string regAccountName;  // at most 12 units
  std::u16string regPassword;     // at most 33 units (the dialog allows 20)
  std::uint8_t loginOk = 0;
  std::u16string serverName;
  bool frameTimerStarted = false;  // the 40 ms frame loop may run
  core::PlayerData player;
  std::u16string windowTitle;
  // game.ini [VERSION] version, read once when the login dialog opens.
  std::u16string appVersion;
  std::unique_ptr<platform::InstanceLock> instanceMutex;
  std::int32_t regServerLost = 0;
  std::string kind3Address;
  std::uint16_t kind3Port = 0;
  std::string picAddress;
  std::uint16_t picPort = 0;
  std::string hallAddress;
  std::uint16_t hallPort = 0;
  OptionsData options;

  // The two process-wide dialog windows (0 when not open).
  // Written on the UI thread, read by socket threads that post to them.
  std::atomic<platform::WindowHandle> loginDialogWindow{0};
  std::atomic<platform::WindowHandle> registrationDialogWindow{0};

 private:
  CGXApp();
  void HandlePacketEvent(AppEvent& event);
  // Tick and the sounds; the frame's second half.
  void DrawFrame();
  bool Enqueue(const AppEvent& event, std::size_t bytes);
  // The calling thread's ring, registered on its first post. Throws
  // std::bad_alloc when it cannot be made.
  core::ProducerRing& OwnRing();
  // Consumer: the ring whose next event is the next in ticket order, or null
  // when nothing is queued.
  core::ProducerRing* NextInOrder();
  // Consumer: takes over what the rings it has used up have queued since;
  // false when none had anything.
  bool RefillTaking();
  void DropEndedRings();
  // Events and packet body bytes posted and not taken yet.
  std::size_t EventsHeld() const;
  std::size_t BytesHeld() const;
  enum class BoundChange { None, Pause, Resume };
  BoundChange DueBoundChange() const;
  // Pauses or resumes the feeding connections as the queue crosses its
  // bound or drains below half of it.
  void UpdateBackPressure();
  // Producer, under its ring's lock, after a post that took tickets up to
  // `issued` and brought the bytes posted to `posted`.
  void UpdateBackPressureAfterPost(core::ProducerRing& ring, std::uint64_t issued, std::uint64_t posted);
  // Consumer, while paused: whether the queue may be down to the resume
  // point (then it is decided under the lock).
  bool MayResume();
  static std::uint64_t NewQueueSerial();

  std::mutex playerLock;
  core::PlayerData sharedPlayer;  // under playerLock

  // Tells this object's rings from those of an earlier one in a thread's record.
  const std::uint64_t queueSerial = NewQueueSerial();
  std::mutex ringsLock;
  std::vector<std::shared_ptr<core::ProducerRing>> rings;  // under ringsLock
  std::atomic<std::uint64_t> ringsVersion{0};              // changes with `rings`
  // Written by every producer: one line for both.
  alignas(64) std::atomic<std::uint64_t> ticketsIssued{0};
  std::atomic<std::uint64_t> bytesPosted{0};
  // Written by the consumer only.
  alignas(64) std::atomic<std::uint64_t> ticketsTaken{0};
  std::atomic<std::uint64_t> bytesTaken{0};
  std::vector<core::ProducerRing*> consumerRings;  // the consumer's copy of `rings`
  std::uint64_t consumerRingsVersion = 0;
  // The producers' counts as the consumer last read them: no more than now.
  std::uint64_t consumerSeenIssued = 0, consumerSeenBytesPosted = 0;
  core::ProducerRing* consumerCurrent = nullptr;  // where the last event came from
  // Held while a pause or a resume is decided and made, so that one does not
  // overtake the other.
  alignas(64) core::SpinLock backPressureLock;
  std::atomic<bool> receivingPaused{false};  // changed under backPressureLock
  std::atomic<bool> stopRequested{false};
  bool frameLoopRunning = false;  // UI thread
  bool inTick = false;            // UI thread
  std::unique_ptr<platform::TimerQueue> timerQueue;
  std::list<core::TimerRecord> timers;  // records keep their address while listed
  int netTxtFd = -1;
};

namespace core {

// The single-instance mutex name, the same in every copy of the client.
extern const std::u16string_view kInstanceMutexName;

}  // namespace core
