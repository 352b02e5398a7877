#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "common/text.h"
#include "platform/codepage.h"

namespace {

struct Case {
  std::u16string got;
  std::u16string expected;
};

// UTF-8 form of a result, so that a failed case can be read in the test output.
std::string Show(const std::u16string& s) { return platform::WideToUtf8(s); }

TEST(FormatW, FollowsThePlatformRules) {
  const char narrowChinese[] = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
  int stored = 7;
  const Case cases[] = {
      {FormatW(u"plain"), u"plain"},
      {FormatW(u"100%%"), u"100%"},
      {FormatW(u"%d|%i|%5d|%-5d|%05d|%+d|% d", 42, -7, 3, 3, -3, 3, 3), u"42|-7|    3|3    |-0003|+3| 3"},
      {FormatW(u"%u|%x|%X|%#x|%o|%08X", 4294967295u, 255, 255, 255, 8, 0xBEEFu), u"4294967295|ff|FF|0xff|10|0000BEEF"},
      {FormatW(u"%ld|%lu|%lx", -1, 4294967295u, 0xABCDu), u"-1|4294967295|abcd"},  // l is 32 bits
      {FormatW(u"%I64d|%lld|%I64u|%I64x", -9000000000LL, 9000000000LL, 18446744073709551615ULL, 0x123456789ULL),
       u"-9000000000|9000000000|18446744073709551615|123456789"},
      {FormatW(u"%hd|%hu|%hhd", 70000, 70000, 300), u"4464|4464|44"},
      {FormatW(u"%Iu|%zu", static_cast<std::size_t>(1) << 40, static_cast<std::size_t>(5)), u"1099511627776|5"},
      {FormatW(u"%*d|%-*d|%.*f", 4, 1, 4, 2, 2, 3.14159), u"   1|2   |3.14"},
      {FormatW(u"%*d", -4, 1), u"1   "},
      {FormatW(u"%.3d|%.0f|%f|%e|%g|%G", 5, 2.5, 1.5, 12345.678, 0.0001, 1e20),
       u"005|2|1.500000|1.234568e+04|0.0001|1E+20"},
      {FormatW(u"%s|%ls|%ws|%hs|%S", u"宽", u"宽", u"宽", narrowChinese, narrowChinese), u"宽|宽|宽|中文|中文"},
      {FormatW(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"中文字"), u"[    ab][ab    ][中文]"},
      {FormatW(u"%c|%C|%hc|%lc", u'中', 'A', 'B', u'文'), u"中|A|B|文"},
      {FormatW(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)), u"(null)|(null)"},
      {FormatW(u"%p", reinterpret_cast<void*>(0xABCDEF)), sizeof(void*) == 8 ? u"0000000000ABCDEF" : u"00ABCDEF"},
      {FormatW(u"a%nb", &stored), u"ab"},
      {FormatW(u"%y|%"), u"y|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << Show(c.got);
  EXPECT_EQ(stored, 7);  // %n stores nothing
}

TEST(FormatA, TakesNarrowTextForLowerCaseAndWideForUpperCase) {
  const char narrowChinese[] = "\xD6\xD0\xCE\xC4";
  EXPECT_EQ(FormatA("%s|%S|%ls|%hs", "abc", u"中文", u"中文", "x"),
            std::string("abc|") + narrowChinese + "|" + narrowChinese + "|x");
  EXPECT_EQ(FormatA("%c%C%lc", 'a', u'中', u'b'),
            "a\xD6\xD0"
            "b");
  EXPECT_EQ(FormatA("%d-%05.1f-%s", 12, 3.14159, "x"), "12-003.1-x");
  EXPECT_EQ(FormatA("%S", u"\U0001F600"),
            "?"
            "?");  // no ANSI form: the default character per unit
  EXPECT_EQ(FormatA(nullptr), "");
}

TEST(Format, OutputIsCutTo4095Units) {
  std::u16string longWide(5000, u'w');
  std::string longNarrow(5000, 'n');
  EXPECT_EQ(FormatW(u"%s", longWide.c_str()), std::u16string(4095, u'w'));
  EXPECT_EQ(FormatA("%s", longNarrow.c_str()), std::string(4095, 'n'));
  EXPECT_EQ(FormatA("%5000d", 1).size(), 4095u);
  // This width does not fit 32 bits; the output must still end at the limit instead of the number
  // wrapping to a small or negative width.
  EXPECT_EQ(FormatA("%99999999999d|", 1).size(), 4095u);
  EXPECT_EQ(FormatA("%.99999999f", 1.0).size(), 4095u);
  std::string fill(4094, 'a');
  // 4094 units leave room for one more, so only the "x" of "xyz" gets in.
  EXPECT_EQ(FormatA("%s%s", fill.c_str(), "xyz"), fill + "x");
}

}  // namespace
