/*
 * Splits a wire packet into type and body and joins them again. Both FromWire forms make the same
 * size checks before building a packet; one copies the body, the other takes over the caller's
 * buffer. Wire hands the body to FramePacket for the opposite direction.
 */
#include "packets/packet.h"

#include <cstring>

namespace {
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
}  // namespace

CGXPacket::CGXPacket(std::uint32_t packetType, std::size_t reserve) : type(packetType) { data.reserve(reserve); }

std::unique_ptr<CGXPacket> CGXPacket::FromWire(const std::uint8_t* wire, std::size_t length) {
  // Must come before the length comparison below, where length - 8 would wrap for a shorter
  // buffer.
  if (!wire || length < 8) return nullptr;
  std::uint32_t body = Le32(wire + 4);
  if (body != length - 8 || body > kMaxSize) return nullptr;
  auto packet = std::make_unique<CGXPacket>(Le32(wire));
  packet->data.assign(wire + 8, wire + length);
  return packet;
}

std::unique_ptr<CGXPacket> CGXPacket::FromWire(std::vector<std::uint8_t>&& wire) {
  if (wire.size() < 8) return nullptr;
  std::uint32_t body = Le32(wire.data() + 4);
  if (body != wire.size() - 8 || body > kMaxSize) return nullptr;
  // The type has to be read before the erase, which removes the header.
  auto packet = std::make_unique<CGXPacket>(Le32(wire.data()));
  wire.erase(wire.begin(), wire.begin() + 8);  // in place: no second buffer of the body's size
  packet->data = std::move(wire);
  return packet;
}

std::vector<std::uint8_t> CGXPacket::Wire() const { return FramePacket(type, data.data(), data.size()); }

std::vector<std::uint8_t> FramePacket(std::uint32_t type, const std::uint8_t* body, std::size_t length) {
  std::vector<std::uint8_t> out(8 + length);
  PutLe32(out.data(), type);
  PutLe32(out.data() + 4, static_cast<std::uint32_t>(length));
  // An empty body may come with a null pointer, which memcpy must not get even for zero bytes.
  if (length) std::memcpy(out.data() + 8, body, length);
  return out;
}
