/*
 * Checks text conversion between the ANSI code page, UTF-16 and UTF-8. The code page comes from
 * the environment variable GX_CODEPAGE, which the tests set through ScopedEnv for the length of a
 * scope. The strict conversions return an empty optional for text they cannot convert, while the
 * lossy ones and those to or from UTF-8 put in a replacement. The last test runs conversions on
 * several threads at once.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/scoped_env.h"

namespace {

using testsupport::ScopedEnv;

struct AnsiCase {
  // Null stands for an unset variable and so for the default, CP936.
  const char* codePage;
  std::u16string wide;
  std::string ansi;
};

class AnsiRoundTrip : public testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiRoundTrip, ConvertsBothWays) {
  ScopedEnv env("GX_CODEPAGE", GetParam().codePage);
  // The strict conversions return an optional, so a failed one compares unequal to the expected
  // text.
  EXPECT_EQ(platform::WideToAnsi(GetParam().wide), GetParam().ansi);
  EXPECT_EQ(platform::AnsiToWide(GetParam().ansi), GetParam().wide);
  // The ANSI text and the wide text must lead to the same UTF-8, and that UTF-8 back to the same
  // ANSI bytes.
  EXPECT_EQ(platform::AnsiToUtf8(GetParam().ansi), platform::WideToUtf8(GetParam().wide));
  EXPECT_EQ(platform::Utf8ToAnsi(platform::WideToUtf8(GetParam().wide)), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(CodePages, AnsiRoundTrip,
                         testing::Values(AnsiCase{nullptr, u"", ""}, AnsiCase{nullptr, u"Update.exe", "Update.exe"},
                                         AnsiCase{nullptr, u"更新程序损坏",
                                                  "\xB8\xFC\xD0\xC2\xB3\xCC\xD0\xF2\xCB\xF0\xBB\xB5"},
                                         AnsiCase{nullptr, u"中文 a\\b", "\xD6\xD0\xCE\xC4 a\\b"},
                                         AnsiCase{"CP936", u"错误", "\xB4\xED\xCE\xF3"},
                                         AnsiCase{"CP1252", u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
                                         AnsiCase{"UTF-8", u"中文", "\xE4\xB8\xAD\xE6\x96\x87"}));

// Each block ends the life of its ScopedEnv before the next value is set.
TEST(CodePage, DefaultIsCp936AndEnvironmentChangesIt) {
  {
    ScopedEnv env("GX_CODEPAGE", nullptr);
    EXPECT_EQ(platform::AnsiCodePage(), "CP936");
  }
  {
    ScopedEnv env("GX_CODEPAGE", "CP1252");
    EXPECT_EQ(platform::AnsiCodePage(), "CP1252");
  }
  {
    // An unknown name falls back to the default rather than breaking every conversion.
    ScopedEnv env("GX_CODEPAGE", "NO-SUCH-CODEPAGE");
    EXPECT_EQ(platform::AnsiCodePage(), "CP936");
    EXPECT_EQ(platform::WideToAnsi(u"中"), "\xD6\xD0");
  }
}

TEST(CodePage, StrictConversionsFailOnWhatTheyCannotConvert) {
  ScopedEnv env("GX_CODEPAGE", nullptr);
  EXPECT_EQ(platform::WideToAnsi(u"\U0001F600"), std::nullopt);                 // no GBK form
  EXPECT_EQ(platform::WideToAnsi(std::u16string(1, u'\xD800')), std::nullopt);  // lone surrogate
  // 0xFF does not start any character in CP936.
  EXPECT_EQ(platform::AnsiToWide("\xFF"), std::nullopt);
  EXPECT_EQ(platform::AnsiToWide("a\xD6"), std::nullopt);  // lead byte without its trail byte
}

TEST(CodePage, LossyConversionsReplace) {
  ScopedEnv env("GX_CODEPAGE", nullptr);
  bool used = false;
  // The emoji is a surrogate pair, two UTF-16 units, and so becomes two question marks.
  EXPECT_EQ(platform::WideToAnsiLossy(u"a\U0001F600b中", &used), "a??b\xD6\xD0");  // one '?' per unit
  EXPECT_TRUE(used);
  EXPECT_EQ(platform::WideToAnsiLossy(u"ab中", &used), "ab\xD6\xD0");
  // The flag was true from the call before, so a conversion without loss has to clear it.
  EXPECT_FALSE(used);
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  EXPECT_EQ(platform::AnsiToWideLossy("a\xFF"
                                      "b\xD6\xD0"),
            u"a\uFFFDb中");
  EXPECT_EQ(platform::AnsiToWideLossy("x\xD6"), u"x\uFFFD");
  EXPECT_EQ(platform::AnsiToUtf8("\xFF"), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf8ToAnsi("\xF0\x9F\x98\x80!"),
            "?"
            "?!");
}

struct Utf8Case {
  std::string utf8;
  std::u16string wide;
};

TEST(CodePage, Utf8ConversionsReplaceInvalidInput) {
  const Utf8Case valid[] = {
      {"", u""}, {"abc", u"abc"}, {"\xC3\xA9", u"\u00E9"}, {"\xE4\xB8\xAD", u"中"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : valid) {
    EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(platform::WideToUtf8(c.wide), c.utf8);
  }
  // The number of replacements matters: the overlong pair gives one for each byte, the three-byte
  // surrogate a single one. A missing continuation must not swallow the "z" after it.
  const Utf8Case invalid[] = {
      {"\xFF", u"\uFFFD"},           {"a\xE4\xB8", u"a\uFFFD"},  // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                             // overlong
      {"\xED\xA0\x80", u"\uFFFD"},                               // encoded surrogate
      {"\xE4z", u"\uFFFDz"},                                     // continuation missing
  };
  for (const auto& c : invalid) EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide) << c.utf8;
  EXPECT_EQ(platform::WideToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(CodePage, ThreadsConvertAtTheSameTime) {
  std::vector<std::thread> threads;
  // All threads count into this, so it has to be atomic.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // A failed conversion becomes an empty string through value_or, which differs from the text
      // and is counted as well.
      for (int i = 0; i < 2000; ++i)
        if (platform::AnsiToWide(platform::WideToAnsi(u"更新程序").value_or("")) != u"更新程序") ++wrong;
    });
  // The threads hold references to the counter, so they are joined before it is read and goes out
  // of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
