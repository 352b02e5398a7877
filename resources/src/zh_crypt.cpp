// RC4: the published key schedule and keystream, state kept by the caller.
#include "resources/zh_crypt.h"

#include <utility>

// Mixes a key into a caller-held permutation and then draws a keystream from it, so SetKey must
// come before Crypt. Since Crypt only XORs, the same call on a freshly keyed state restores the
// text.
bool CZHCrypt::SetKey(std::uint8_t* state, const std::uint8_t* key, std::size_t length) {
  std::uint8_t* s = state;
  for (int k = 0; k < 256; ++k) s[k] = std::uint8_t(k);
  std::uint8_t j = 0;
  std::size_t p = 0;
  for (int k = 0; k < 256; ++k) {
    const std::uint8_t keyByte = (key && length) ? key[p] : 0;
    j = std::uint8_t(j + s[k] + keyByte);
    std::swap(s[k], s[j]);
    // Repeats a short key: with length 3, `p` runs 0, 1, 2, 0.
    if (length && ++p == length) p = 0;
  }
  state[256] = 0;
  state[257] = 0;
  return true;
}

bool CZHCrypt::Crypt(std::uint8_t* state, const std::uint8_t* input, std::uint8_t* output, std::size_t length) {
  std::uint8_t* s = state;
  std::uint8_t i = state[256], j = state[257];
  for (std::size_t n = 0; n < length; ++n) {
    i = std::uint8_t(i + 1);
    j = std::uint8_t(j + s[i]);
    std::swap(s[i], s[j]);
    if (output) output[n] = std::uint8_t((input ? input[n] : 0) ^ s[std::uint8_t(s[i] + s[j])]);
  }
  // Storing both indices lets the next call continue the keystream.
  state[256] = i;
  state[257] = j;
  return true;
}
