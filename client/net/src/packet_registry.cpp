#include "net/packet_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "core/event_ring.h"

namespace {

// A handle: generation (1 to kGenerations) above the slot's index.
constexpr unsigned kIndexBits = 20;
static_assert(net::kMaxLivePackets == std::size_t{1} << kIndexBits);
constexpr std::uint32_t kIndexMask = (std::uint32_t{1} << kIndexBits) - 1;
constexpr std::uint32_t kGenerations = (std::uint32_t{1} << (32 - kIndexBits)) - 1;
constexpr std::size_t kSegmentSlots = 1024;
constexpr std::size_t kSegments = net::kMaxLivePackets / kSegmentSlots;

// Slots a thread takes from the table, and gives back, at once.
constexpr std::size_t kSlotBatch = 256;
// A free slot keeps its packet's body for the next packet up to this size;
// larger ones are freed with their packet.
constexpr std::size_t kKeptBodyAtMost = 4096;

// What the deleting thread needs of a slot, packed densely apart from the
// packets: a stream of packets made on one thread and deleted on another
// shares few lines between them.
struct Live {
  std::atomic<net::PacketHandle> handle{0};  // 0 while free
  std::uint32_t bodyCapacity = 0;            // set with the handle
};

struct Kept {
  // Written by the thread that holds the slot reserved; the slot reaches
  // the next one through the table's lock.
  std::uint32_t generation = 0;
  CGXPacket packet;  // a free slot's packet keeps its body (see kKeptBodyAtMost)
};

struct Segment {
  Live live[kSegmentSlots];
  Kept kept[kSegmentSlots];
};

struct Table {
  std::atomic<Segment*> segments[kSegments] = {};
  std::mutex mutex;
  // Under mutex.
  core::EventRing<std::uint32_t> freeSlots{4096};  // oldest first
  std::uint32_t fresh = 0;                         // slots from here on were never used
};

Table& TheTable() {
  static Table* table = new Table;  // packets may be freed during exit
  return *table;
}

Segment* SegmentOf(std::uint32_t index) {
  return TheTable().segments[index / kSegmentSlots].load(std::memory_order_acquire);
}

// Under the table's lock: the index of a slot to fill, or false when all are in use.
bool TakeSlotLocked(Table& t, std::uint32_t& index) {
  if (t.freeSlots.Size() <= net::kSlotReuseDistance && t.fresh < net::kMaxLivePackets) {
    index = t.fresh++;
    if (index % kSegmentSlots == 0) {
      std::atomic<Segment*>& segment = t.segments[index / kSegmentSlots];
      if (!segment.load(std::memory_order_relaxed)) segment.store(new Segment, std::memory_order_release);
    }
    return true;
  }
  if (t.freeSlots.Empty()) return false;
  index = t.freeSlots.Front();
  t.freeSlots.Pop();
  return true;
}

// The free slots one thread keeps; given back when the thread ends.
struct ThreadStock {
  std::vector<std::uint32_t> reserved;  // free slots this thread fills next, oldest last
  std::vector<std::uint32_t> freed;     // slots deleted here, not yet back in the table

  ThreadStock() = default;
  ThreadStock(const ThreadStock&) = delete;
  ThreadStock& operator=(const ThreadStock&) = delete;
  ~ThreadStock() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    for (std::uint32_t index : reserved) t.freeSlots.Push(index);
    for (std::uint32_t index : freed) t.freeSlots.Push(index);
  }

  bool Reserve() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // Slots freed by this thread go back first, so they take their turn.
    for (std::uint32_t index : freed) t.freeSlots.Push(index);
    freed.clear();
    std::uint32_t index;
    while (reserved.size() < kSlotBatch && TakeSlotLocked(t, index)) reserved.push_back(index);
    std::reverse(reserved.begin(), reserved.end());  // taken from the back: oldest first
    return !reserved.empty();
  }

  void Freed(std::uint32_t index) {
    freed.push_back(index);
    if (freed.size() < kSlotBatch) return;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    for (std::uint32_t i : freed) t.freeSlots.Push(i);
    freed.clear();
  }
};

// Set once the thread's stock has been given back (a packet freed while the
// thread ends, after its thread_local objects): it then trades directly.
thread_local bool t_stockGone = false;

struct ThreadStockHolder {
  ThreadStock stock;
  ~ThreadStockHolder() { t_stockGone = true; }  // runs before the stock's own destructor
};

template <class Use>
auto WithStock(Use&& use) {
  if (!t_stockGone) {
    thread_local ThreadStockHolder holder;
    if (!t_stockGone) return use(holder.stock);
  }
  ThreadStock once;  // given back at once
  return use(once);
}

// Fills a free slot with `fill(packet)` and makes it live; 0 when none is free.
template <class Fill>
net::PacketHandle Publish(Fill&& fill) {
  return WithStock([&](ThreadStock& stock) -> net::PacketHandle {
    if (stock.reserved.empty() && !stock.Reserve()) return 0;
    const std::uint32_t index = stock.reserved.back();
    Segment& segment = *SegmentOf(index);
    Kept& kept = segment.kept[index % kSegmentSlots];
    try {
      fill(kept.packet);
    } catch (const std::bad_alloc&) {
      return 0;  // the slot stays reserved for the next packet
    }
    stock.reserved.pop_back();
    // The next slot was last used long ago: fetch it while this packet goes on.
    if (!stock.reserved.empty()) {
      const std::uint32_t next = stock.reserved.back();
      __builtin_prefetch(&SegmentOf(next)->kept[next % kSegmentSlots], 1);
    }
    kept.generation = kept.generation % kGenerations + 1;
    const net::PacketHandle handle = kept.generation << kIndexBits | index;
    Live& live = segment.live[index % kSegmentSlots];
    live.bodyCapacity = static_cast<std::uint32_t>(std::min<std::size_t>(kept.packet.data.capacity(), UINT32_MAX));
    live.handle.store(handle, std::memory_order_release);
    return handle;
  });
}

}  // namespace

net::PacketHandle net::RegisterPacket(std::unique_ptr<CGXPacket> packet) {
  if (!packet) return 0;
  return Publish([&](CGXPacket& into) {
    into.type = packet->type;
    into.readPos = packet->readPos;
    into.writePos = packet->writePos;
    into.data.swap(packet->data);  // the slot's old body goes with `packet`
  });
}

net::PacketHandle net::RegisterReceived(std::uint32_t type, const std::uint8_t* body, std::size_t length) {
  return Publish([&](CGXPacket& into) {
    into.type = type;
    into.readPos = into.writePos = 0;
    into.data.assign(body, body + length);
  });
}

net::PacketHandle net::RegisterNew(std::uint32_t type) {
  return Publish([&](CGXPacket& into) {
    into.type = type;
    into.readPos = into.writePos = 0;
    into.data.clear();
  });
}

CGXPacket* net::FindPacket(net::PacketHandle handle) {
  if (handle == 0) return nullptr;
  const std::uint32_t index = handle & kIndexMask;
  Segment* segment = SegmentOf(index);
  if (!segment || segment->live[index % kSegmentSlots].handle.load(std::memory_order_acquire) != handle) return nullptr;
  return &segment->kept[index % kSegmentSlots].packet;
}

CGXPacket* net::FindPacketOfScriptValue(std::int64_t value) {
  return value > 0 && value <= std::int64_t(UINT32_MAX) ? net::FindPacket(static_cast<net::PacketHandle>(value))
                                                        : nullptr;
}

bool net::DeletePacket(net::PacketHandle handle) {
  if (handle == 0) return false;
  const std::uint32_t index = handle & kIndexMask;
  Segment* segment = SegmentOf(index);
  if (!segment) return false;
  Live& live = segment->live[index % kSegmentSlots];
  net::PacketHandle expected = handle;
  // One deleter wins; the slot is not reused before it is back in the table.
  if (!live.handle.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return false;
  if (live.bodyCapacity > kKeptBodyAtMost) {
    std::vector<std::uint8_t>().swap(segment->kept[index % kSegmentSlots].packet.data);
  }
  WithStock([&](ThreadStock& stock) { stock.Freed(index); });
  return true;
}
