/*
 * Checks CGXMD5 by digesting known texts whole and then byte by byte, expecting the same result
 * both ways. Asking for a digest finishes the object, and updates after that leave the result as
 * it was.
 */
#include "common/md5.h"

#include <gtest/gtest.h>

namespace {

// The test suite of RFC 1321, appendix A.5.
struct Vector {
  const char* text;
  const char16_t* digest;
} const kVectors[] = {
    {"", u"d41d8cd98f00b204e9800998ecf8427e"},
    {"a", u"0cc175b9c0f1b6a831c399e269772661"},
    {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     u"57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(CGXMD5, MatchesTheRfcVectors) {
  for (const Vector& v : kVectors) {
    CGXMD5 md5(v.text);
    EXPECT_EQ(md5.HexDigestW(), v.digest) << v.text;
    EXPECT_EQ(md5.HexDigestA(), std::string(md5.HexDigestW().begin(), md5.HexDigestW().end()));
  }
}

TEST(CGXMD5, StreamingGivesTheSameDigest) {
  for (const Vector& v : kVectors) {
    CGXMD5 md5;
    // For the empty text this loop makes no Update at all, so a digest without any data is covered
    // too.
    for (const char* p = v.text; *p; ++p) md5.Update(p, 1);
    EXPECT_EQ(md5.HexDigestW(), v.digest) << v.text;
    md5.Update("more", 4);  // finished: ignored
    EXPECT_EQ(md5.HexDigestW(), v.digest);
  }
  CGXMD5 abc("abc");
  // First and last of the 16 raw bytes, matching the hex text 90...72 in the table.
  EXPECT_EQ(abc.Digest()[0], 0x90);
  EXPECT_EQ(abc.Digest()[15], 0x72);
  // Narrow text bytes as they are: the GBK bytes of a Chinese password.
  EXPECT_NE(CGXMD5("\xD6\xD0\xCE\xC4").HexDigestW(), CGXMD5("").HexDigestW());
  // The length is given because a plain pointer would end at the zero byte.
  EXPECT_EQ(CGXMD5(std::string_view("a\0b", 3)).HexDigestW().size(), 32u);
}

}  // namespace
