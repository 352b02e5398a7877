// A packet: a 32-bit type and a byte body. On the wire
// [type u32][body length u32][body], little-endian.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "packets/byte_buffer.h"

// Field type codes of GXPacket.Read/Write and the schema type names.
enum FieldType : int {
  FIELD_UINT8 = 0,
  FIELD_UINT16 = 1,
  FIELD_UINT32 = 2,
  FIELD_INT8 = 3,
  FIELD_INT16 = 4,
  FIELD_INT32 = 5,
  FIELD_NUMBER = 6,
  FIELD_ACHAR = 7,
  FIELD_WCHAR = 8,
  FIELD_GAMECODE = 9,
  FIELD_DOUBLE = 10,
  FIELD_TIME = 11,
};

class CGXPacket : public CByteBuffer {
 public:
  explicit CGXPacket(std::uint32_t packetType = 0) : type(packetType) {}
  // Room reserved in advance (the schema writer's temporary packet).
  CGXPacket(std::uint32_t packetType, std::size_t reserve);
  virtual ~CGXPacket() = default;

  // A received packet: type from the header, body copied, positions 0.
  // Null unless `wire` is exactly a header and the body it announces.
  static std::unique_ptr<CGXPacket> FromWire(const std::uint8_t* wire, std::size_t length);
  // The same over bytes the packet takes over (the body stays where it is).
  static std::unique_ptr<CGXPacket> FromWire(std::vector<std::uint8_t>&& wire);
  // Header and body, ready to send.
  std::vector<std::uint8_t> Wire() const;

  std::uint32_t type;
};

// The 8-byte header in front of `body`.
std::vector<std::uint8_t> FramePacket(std::uint32_t type, const std::uint8_t* body, std::size_t length);
