// The event queue's storage: one ring per posting thread, so that threads
// posting at once do not share an append point. Every event carries a
// ticket from one counter of the application; the consumer merges the
// rings in ticket order, which is the order in which the events were posted.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "core/app_event.h"
#include "core/event_ring.h"
#include "core/spin_lock.h"

namespace core {

// A queued event. Those without text are kept in these few bytes; the
// others keep their whole record in the records ring beside, in the same
// order (`whole` set).
struct QueuedEvent {
  std::uint64_t ticket;  // the event's place among all posted events
  std::int32_t source;
  std::uint32_t payload;
  std::int32_t code, param1, param2;
  std::uint32_t bytes : 31;  // packet body bytes (0 for control events)
  std::uint32_t whole : 1;
};

struct EventBatch {
  EventRing<QueuedEvent> entries{64};
  EventRing<AppEvent> records{4};
  // Room for `events` more entries, `texts` of them with their record:
  // appending them then cannot fail.
  void MakeRoomFor(std::size_t events, std::size_t texts) {
    entries.MakeRoomFor(events);
    records.MakeRoomFor(texts);
  }
  void Swap(EventBatch& other) noexcept {
    entries.Swap(other.entries);
    records.Swap(other.records);
  }
};

// The events one thread posted. The thread appends under `lock`; the
// consumer swaps the whole ring into `taking` under it and takes from there
// without it. The application and the thread share the ring, so events a
// thread leaves behind when it ends are still taken.
struct alignas(64) ProducerRing {
  SpinLock lock;
  EventBatch queued;                        // under lock
  std::atomic<std::size_t> queuedCount{0};  // mirrors queued.entries.Size()
  std::atomic<bool> ended{false};           // the thread has ended: nothing more comes
  // The consumer's counts of events and bytes taken as this thread last read
  // them (under lock): no more than they are now.
  std::uint64_t seenTicketsTaken = 0, seenBytesTaken = 0;
  alignas(64) EventBatch taking;  // the consumer's
};

}  // namespace core
