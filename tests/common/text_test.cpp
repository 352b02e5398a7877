#include "common/text.h"

#include <gtest/gtest.h>

#include "common/md5.h"
#include "support/scoped_env.h"

namespace {

TEST(ToNarrow, ConvertsUpTo255Bytes) {
  testsupport::ScopedEnv env("GX_CODEPAGE", nullptr);
  EXPECT_EQ(ToNarrow(u""), "");
  EXPECT_EQ(ToNarrow(u"错误"), "\xB4\xED\xCE\xF3");
  EXPECT_EQ(ToNarrow(std::u16string(255, u'a')), std::string(255, 'a'));
  EXPECT_EQ(ToNarrow(std::u16string(256, u'a')), "");
  EXPECT_EQ(
      ToNarrow(std::u16string(127, u'中') + u"a"), std::string(127, 'x').replace(0, 127, "") + [] {
        std::string s;
        for (int i = 0; i < 127; ++i) s += "\xD6\xD0";
        return s + "a";
      }());
  EXPECT_EQ(ToNarrow(std::u16string(128, u'中')), "");  // 256 bytes
}

// Characters the code page cannot hold become its default character, one
// per UTF-16 unit, as on Windows; only a result that is too long is empty.
TEST(ToNarrow, PutsTheDefaultCharacterForWhatTheCodePageCannotHold) {
  testsupport::ScopedEnv env("GX_CODEPAGE", nullptr);
  const struct {
    std::u16string wide;
    std::string narrow;
    bool usedDefault;
  } cases[] = {
      {u"abc中", "abc\xD6\xD0", false},
      {u"\U0001F600", "??", true},                        // a surrogate pair: two units
      {u"pass\u00A0word", "pass?word", true},             // no-break space
      {std::u16string(1, u'\xD800') + u"a", "?a", true},  // lone surrogate
      {std::u16string(20, u'\u00A0'), std::string(20, '?'), true},
      {std::u16string(10, u'\xD83D') + std::u16string(10, u'\xDE00'), std::string(20, '?'), true},
      {std::u16string(255, u'\u00A0'), std::string(255, '?'), true},
      {std::u16string(256, u'\u00A0'), "", true},  // 256 bytes: too long
  };
  for (const auto& c : cases) {
    bool used = !c.usedDefault;
    EXPECT_EQ(ToNarrow(c.wide, &used), c.narrow);
    EXPECT_EQ(used, c.usedDefault) << c.narrow;
    EXPECT_EQ(ToNarrow(c.wide), c.narrow);
  }
}

// A password outside the code page no longer digests as the empty text.
TEST(ToNarrow, PasswordsOutsideTheCodePageKeepTheirOwnDigest) {
  testsupport::ScopedEnv env("GX_CODEPAGE", nullptr);
  const std::string empty = CGXMD5("").HexDigestA();
  EXPECT_EQ(CGXMD5(ToNarrow(u"secret\U0001F600")).HexDigestA(), CGXMD5("secret??").HexDigestA());
  EXPECT_NE(CGXMD5(ToNarrow(u"secret\U0001F600")).HexDigestA(), empty);
  EXPECT_NE(CGXMD5(ToNarrow(std::u16string(20, u'\u00A0'))).HexDigestA(), empty);
}

TEST(ToWide, ConvertsUpTo256Units) {
  testsupport::ScopedEnv env("GX_CODEPAGE", nullptr);
  EXPECT_EQ(ToWide("\xB4\xED\xCE\xF3"), u"错误");
  EXPECT_EQ(ToWide("abcdef", 3), u"abc");
  EXPECT_EQ(ToWide("abc\0def", 0), u"abc");  // 0: up to the terminating zero
  EXPECT_EQ(ToWide("abc\0def", -5), u"abc");
  EXPECT_EQ(ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(ToWide(nullptr), u"");
  EXPECT_EQ(ToWide(std::string(256, 'a')), std::u16string(256, u'a'));
  EXPECT_EQ(ToWide(std::string(257, 'a')), u"");
  std::string chinese;
  for (int i = 0; i < 257; ++i) chinese += "\xD6\xD0";
  EXPECT_EQ(ToWide(chinese.substr(0, 512)), std::u16string(256, u'中'));
  EXPECT_EQ(ToWide(chinese), u"");
  EXPECT_EQ(ToWide("a\xFF"), u"a\uFFFD");
}

TEST(ReadLeadingInt, ReadsLikeAtoiWithin32Bits) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {{"42", 42},
                        {"  +7", 7},
                        {"\t-12abc", -12},
                        {"", 0},
                        {"x1", 0},
                        {"- 1", 0},
                        {"99999999999", INT32_MAX},
                        {"-99999999999", INT32_MIN},
                        {"2147483648", INT32_MAX},
                        {"-2147483648", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(common::ReadLeadingInt(c.text), c.value) << c.text;
}

// The text is split at the first colon; without one it serves both as host and as number, so
// "8080" gives port 8080. The number is read as 32 bits and then cut to 16: 70000 - 65536 = 4464,
// and -1 becomes 65535.
TEST(SplitHostPort, TakesTheHostAndTheLeadingNumber) {
  struct Case {
    const char* text;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"127.0.0.1:7000", "127.0.0.1", 7000},
      {"hall.example:80abc", "hall.example", 80},
      {"host:70000", "host", 4464},
      {"host:", "host", 0},
      {"host:x", "host", 0},
      {"host: 42", "host", 42},
      {"host:-1", "host", 65535},
      {"host:99999999999", "host", 65535},  // saturates at the 32-bit limit first
      {"a:1:2", "a", 1},
      {"8080", "8080", 8080},
      {"localhost", "localhost", 0},
      {"", "", 0},
      {":9", "", 9},
  };
  for (const Case& c : cases) {
    auto [host, port] = SplitHostPort(c.text);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(GXTrace, WritesOneFormattedLine) {
  testing::internal::CaptureStderr();
  common::GXTrace(u"%s: %d", u"连接", 5);
  common::GXTrace(u"%s", std::u16string(5000, u'x').c_str());
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "连接: 5\n" + std::string(4095, 'x') + "\n");
}

}  // namespace

TEST(Text, EndsWithIgnoringAsciiCase) {
  struct Case {
    const char* text;
    const char* end;
    bool expected;
  } cases[] = {
      {"Main.LUAC", ".luac", true},
      {"main.luac", ".LUAC", true},
      {"a.lua", ".luac", false},
      {"c", ".luac", false},
      {"", "", true},
      {"\xC4\xE3.lua", ".LUA", true},
  };
  for (const Case& c : cases) EXPECT_EQ(common::EndsWithIgnoringAsciiCase(c.text, c.end), c.expected) << c.text;
}
