#include "net/packet_registry.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Registry {
  std::mutex mutex;
  std::unordered_map<net::PacketHandle, std::unique_ptr<CGXPacket>> packets;
  net::PacketHandle next = 1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // packets may be freed during exit
  return *registry;
}
}  // namespace

net::PacketHandle net::RegisterPacket(std::unique_ptr<CGXPacket> packet) {
  if (!packet) return 0;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // Skips 0 and, after a wrap, handles still in use.
  while (r.next == 0 || r.packets.count(r.next)) ++r.next;
  net::PacketHandle handle = r.next++;
  r.packets.emplace(handle, std::move(packet));
  return handle;
}

CGXPacket* net::FindPacket(net::PacketHandle handle) {
  if (handle == 0) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.packets.find(handle);
  return it == r.packets.end() ? nullptr : it->second.get();
}

CGXPacket* net::FindPacketOfScriptValue(std::int64_t value) {
  return value > 0 && value <= std::int64_t(UINT32_MAX) ? net::FindPacket(static_cast<net::PacketHandle>(value))
                                                        : nullptr;
}

bool net::DeletePacket(net::PacketHandle handle) {
  if (handle == 0) return false;
  std::unique_ptr<CGXPacket> doomed;
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    auto it = r.packets.find(handle);
    if (it == r.packets.end()) return false;
    doomed = std::move(it->second);
    r.packets.erase(it);
  }
  return true;  // freed outside the lock
}
