// The client's stream cipher (RC4) over a state the caller holds: bytes
// 0..255 the permutation, 256 the index i, 257 the index j. Callers zero the
// state, SetKey once, then Crypt any number of times; a text may be
// processed in several calls.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kZHCryptStateSize = 258;

class CZHCrypt {
 public:
  CZHCrypt() = default;
  virtual ~CZHCrypt() = default;

  // The key schedule; always true. A key of length 0 schedules with zero bytes.
  bool SetKey(std::uint8_t* state, const std::uint8_t* key, std::size_t length);
  // XORs `length` bytes of keystream into `output` (which may be `input`);
  // with no output the keystream only advances. Always true.
  bool Crypt(std::uint8_t* state, const std::uint8_t* input, std::uint8_t* output, std::size_t length);
};
