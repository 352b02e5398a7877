// CZHCrypt against published RC4 vectors.
#include <gtest/gtest.h>

#include <array>

#include "resources/zh_crypt.h"
#include "support/files.h"

namespace {

using State = std::array<std::uint8_t, kZHCryptStateSize>;

using testsupport::FromHex;

// The returned array holds all that the cipher carries from call to call: the CZHCrypt object used
// here is gone when the function returns. Each call gives a state that stands at the first byte of
// the key's stream.
State Keyed(const std::vector<std::uint8_t>& key) {
  State state{};
  CZHCrypt crypt;
  EXPECT_TRUE(crypt.SetKey(state.data(), key.data(), key.size()));
  return state;
}

// The cipher XORs its stream with the input, so zeros as input give the bare stream.
std::vector<std::uint8_t> Keystream(const std::vector<std::uint8_t>& key, std::size_t length) {
  State state = Keyed(key);
  std::vector<std::uint8_t> zeros(length), out(length);
  CZHCrypt().Crypt(state.data(), zeros.data(), out.data(), length);
  return out;
}

// Wikipedia's examples (key, plain text, cipher text).
TEST(ZHCrypt, MatchesPublishedTextVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipherHex;
  } cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& c : cases) {
    const std::string key = c.key, plain = c.plain;
    State state = Keyed({key.begin(), key.end()});
    std::vector<std::uint8_t> out(plain.size());
    EXPECT_TRUE(
        CZHCrypt().Crypt(state.data(), reinterpret_cast<const std::uint8_t*>(plain.data()), out.data(), out.size()));
    EXPECT_EQ(out, FromHex(c.cipherHex)) << c.key;
  }
}

// RFC 6229 keystreams at offsets 0, 16 and 240.
TEST(ZHCrypt, MatchesRfc6229Keystreams) {
  struct Case {
    const char* keyHex;
    std::size_t offset;
    const char* streamHex;
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
  };
  for (const auto& c : cases) {
    // The stream can only be produced from its start, so the bytes before the offset are generated
    // too and dropped. At offset 240 the last byte compared is number 255, where RC4's first index
    // wraps round to 0.
    const auto stream = Keystream(FromHex(c.keyHex), c.offset + 16);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin() + long(c.offset), stream.end()), FromHex(c.streamHex))
        << c.keyHex << " @" << c.offset;
  }
}

TEST(ZHCrypt, RoundTripSplitCallsAndSkipping) {
  std::vector<std::uint8_t> text(1000);
  for (std::size_t k = 0; k < text.size(); ++k) text[k] = std::uint8_t(k * 7 + 3);
  // The key has 19 bytes and ends in a zero byte, so it works only if its length is passed along
  // and not searched for.
  const std::vector<std::uint8_t> key = FromHex("3AC10F92E45B7D08B62FA9C31E64D08AF74C00");
  CZHCrypt crypt;

  State whole = Keyed(key);
  std::vector<std::uint8_t> cipher(text.size());
  crypt.Crypt(whole.data(), text.data(), cipher.data(), text.size());
  EXPECT_NE(cipher, text);

  // Deciphered in place with a fresh state.
  State fresh = Keyed(key);
  std::vector<std::uint8_t> back = cipher;
  crypt.Crypt(fresh.data(), back.data(), back.data(), back.size());
  EXPECT_EQ(back, text);

  // A split at 0 makes an empty call, which must leave the state as it was; 255 and 256 lie on
  // either side of the index wrap, and 999 leaves one byte for the second call.
  for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(255), std::size_t(256), std::size_t(999)}) {
    State parts = Keyed(key);
    std::vector<std::uint8_t> out(text.size());
    crypt.Crypt(parts.data(), text.data(), out.data(), split);
    crypt.Crypt(parts.data(), text.data() + split, out.data() + split, text.size() - split);
    EXPECT_EQ(out, cipher) << "split at " << split;
    // Comparing whole states also covers the two indices, so any later call would continue alike.
    EXPECT_EQ(parts, whole) << "state after split at " << split;

    State skip = Keyed(key);
    std::vector<std::uint8_t> tail(text.size() - split);
    // A null output advances the state by `split` bytes without writing anything; the tail must
    // then match the cipher text from that point on.
    crypt.Crypt(skip.data(), text.data(), nullptr, split);
    crypt.Crypt(skip.data(), text.data() + split, tail.data(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), cipher.begin() + long(split))) << "skip " << split;
  }
}

// The two indices live in slots 256 and 257, behind the 256-byte permutation. SetKey must clear
// the old 9 and 11, or a state used before would start its new stream at the wrong place.
TEST(ZHCrypt, KeyScheduleResetsIndices) {
  State state{};
  state[256] = 9;
  state[257] = 11;
  CZHCrypt().SetKey(state.data(), reinterpret_cast<const std::uint8_t*>("k"), 1);
  EXPECT_EQ(state[256], 0);
  EXPECT_EQ(state[257], 0);
}

}  // namespace
