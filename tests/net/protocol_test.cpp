/*
 * Pins the byte layout of the protocol's messages by comparing encoder output with bodies put
 * together by hand from fixed-width fields. Decoders are then run on the same bytes, and on bodies
 * one byte too short, to fix both the field positions and the least length each accepts. The sizes
 * matter as much as the contents, since fields are found by offset and carry no lengths of their
 * own.
 */
#include <gtest/gtest.h>

#include "packets/protocol.h"

using protocol::Bytes;

namespace {
// Builds a fixed-width UTF-16 field, low byte first and zero filled: "ab" in 3 units is 61 00 62
// 00 00 00. Longer text is cut with no terminator.
Bytes Wide(std::u16string_view s, std::size_t units) {
  Bytes out(units * 2, 0);
  for (std::size_t i = 0; i < s.size() && i < units; ++i) {
    out[2 * i] = std::uint8_t(s[i]);
    out[2 * i + 1] = std::uint8_t(s[i] >> 8);
  }
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace

TEST(Protocol, HeartbeatOfSylId100) {
  // The frame is a 4-byte type, a 4-byte body length and the body, each number low byte first. The
  // type here is -2 as a signed value, and 100 is 0x64.
  EXPECT_EQ(protocol::Frame(protocol::kHeartbeat, protocol::EncodeHeartbeat(100)),
            (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0x64, 0, 0, 0}));
  EXPECT_EQ(protocol::DecodeHeartbeat(Bytes{0x64, 0, 0, 0}), 100);
}

TEST(Protocol, LoginRequestLayout) {
  Bytes body = protocol::EncodeLoginRequest({3, u"player1", u"0123456789abcdef0123456789abcdef"});
  // One leading byte, 13 units of account and 33 of digest: 1 + 26 + 66 = 93.
  ASSERT_EQ(body.size(), 93u);
  EXPECT_EQ(body, Cat({{3}, Wide(u"player1", 13), Wide(u"0123456789abcdef0123456789abcdef", 33)}));
  auto back = protocol::DecodeLoginRequest(body);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->account, u"player1");
  EXPECT_EQ(back->digest.size(), 32u);
  // An over-long account keeps its terminator inside the field.
  Bytes cut = protocol::EncodeLoginRequest({1, u"abcdefghijklmnop", u""});
  // The account field is bytes 1 to 26, or 13 units: twelve of the sixteen letters and the
  // terminator.
  EXPECT_EQ(Bytes(cut.begin() + 1, cut.begin() + 27), Wide(u"abcdefghijkl", 13));
}

TEST(Protocol, IdentifyRequestCopiesTheRecordFields) {
  protocol::PlayerRecord record{};
  // The number sits at offset 17, low byte first: 0x2710 is 10000.
  record[17] = 0x10;
  record[18] = 0x27;  // SYLID 10000
  Bytes code = Wide(u"CODE-XYZ", 33);
  // The code field starts at offset 140 of the record and goes out whole, 66 bytes after the 4 of
  // the number.
  std::copy(code.begin(), code.end(), record.begin() + 140);
  Bytes body = protocol::EncodeIdentifyRequest(protocol::IdentifyFromRecord(record));
  ASSERT_EQ(body.size(), 70u);
  EXPECT_EQ(body, Cat({{0x10, 0x27, 0, 0}, code}));
}

TEST(Protocol, RegistrationRequestLayout) {
  protocol::RegistrationRequest r{
      u"0101", u"010101", u"newuser", u"\u6635\u79f0", 1, u"ffffffffffffffffffffffffffffffff", u"friend"};
  Bytes body = protocol::EncodeRegistrationRequest(r);
  // The text fields take 10 + 14 + 26 + 26 + 66 + 26 bytes, and the sex a single one.
  ASSERT_EQ(body.size(), 169u);
  EXPECT_EQ(body, Cat({Wide(u"0101", 5),
                       Wide(u"010101", 7),
                       Wide(u"newuser", 13),
                       Wide(u"\u6635\u79f0", 13),
                       {1},
                       Wide(u"ffffffffffffffffffffffffffffffff", 33),
                       Wide(u"friend", 13)}));
  auto back = protocol::DecodeRegistrationRequest(body);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nickname, u"\u6635\u79f0");
  EXPECT_EQ(back->sex, 1);
  EXPECT_EQ(back->referrer, u"friend");
}

TEST(Protocol, ServerListEntriesRemainderAndHostField) {
  // An entry is 40 bytes: a 2-byte kind, a 2-byte port and 18 units of host.
  Bytes e1 = Cat({{1, 0, 0x10, 0x27}, Wide(u"127.0.0.1", 18)});
  Bytes e2 = Cat({{7, 0, 0x11, 0x27}, Wide(u"abcdefghijklmnopqr", 18)});  // 18 units, no NUL
  // The five bytes after the second entry are too few for another, so they are dropped and
  // encoding again gives just the first 80.
  Bytes body = Cat({e1, e2, {9, 9, 9, 9, 9}});
  ASSERT_EQ(body.size(), 85u);
  auto entries = protocol::DecodeServerList(body);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, 1);
  EXPECT_EQ(entries[0].port, 10000);
  EXPECT_EQ(entries[0].host, u"127.0.0.1");
  EXPECT_EQ(entries[1].host, u"abcdefghijklmnopqr");
  EXPECT_EQ(protocol::EncodeServerList(entries), Bytes(body.begin(), body.begin() + 80));
  EXPECT_TRUE(protocol::DecodeServerList(Bytes(39, 1)).empty());
}

TEST(Protocol, ShortBodiesGiveNothing) {
  // Each pair of sizes brackets a limit: 270 bytes are refused and 271 accepted.
  EXPECT_FALSE(protocol::DecodeLoginReply(Bytes(270, 0)));
  EXPECT_TRUE(protocol::DecodeLoginReply(Bytes(271, 0)));
  EXPECT_FALSE(protocol::DecodeIdentifyDemand(Bytes{}));
  EXPECT_EQ(protocol::DecodeIdentifyDemand(Bytes{4, 1}), 4);
  EXPECT_FALSE(protocol::DecodeRegistrationReply(Bytes{}));
  EXPECT_FALSE(protocol::DecodeIdentifyRequest(Bytes(69, 0)));
  EXPECT_FALSE(protocol::DecodeLoginRequest(Bytes(92, 0)));
  EXPECT_FALSE(protocol::DecodeHeartbeat(Bytes(3, 0)));
  EXPECT_FALSE(protocol::ParseHeader(Bytes(7, 0)));
  // A wire packet shorter than its header says gives only what is there.
  EXPECT_EQ(protocol::BodyOf(Bytes{1, 0, 0, 0, 9, 0, 0, 0, 5}).size(), 1u);
}

TEST(Protocol, LoginRefusalCarriesOnlyTheResult) {
  Bytes body = protocol::EncodeLoginRefusal(protocol::kLoginBanned);
  ASSERT_EQ(body.size(), 271u);
  // The result is the byte at offset 16; the count below shows that the other 270 are zero.
  EXPECT_EQ(body[16], 3);
  EXPECT_EQ(std::count(body.begin(), body.end(), 0), 270);
}
