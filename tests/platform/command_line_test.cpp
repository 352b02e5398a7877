/*
 * Checks how a command line is split into arguments and how arguments are joined into a line. A
 * table fixes the result of splitting for blanks, quotes and backslashes. Joining is tested mostly
 * as the inverse: splitting a joined line must give the same arguments back. The last test repeats
 * this for ANSI strings, where a backslash byte can be the second half of a character.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

using Args = std::vector<std::u16string>;

// The line carries no program name: its first word follows the same rules as the others.
struct SplitCase {
  const char16_t* line;
  Args args;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, FollowsThePlatformRules) {
  EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().args) << platform::WideToUtf8(GetParam().line);
}

// Backslashes count only before a quote: 2n of them give n and the quote keeps its meaning, 2n+1
// give n and a literal quote. So a\\\"b gives a\"b, while a\\\b stays as it is. Inside quotes, ""
// gives one quote and the quoted stretch goes on, so a"b"" c d is the single argument ab" c d.
INSTANTIATE_TEST_SUITE_P(Table, Split,
                         testing::Values(SplitCase{u"", {}}, SplitCase{u"  \t ", {}}, SplitCase{u"-n", {u"-n"}},
                                         SplitCase{u" -a   -nx ", {u"-a", u"-nx"}}, SplitCase{u"a\tb", {u"a", u"b"}},
                                         SplitCase{u"\"a b\" c", {u"a b", u"c"}},
                                         SplitCase{u"\"ab\\\"c\" \"\\\\\" d", {u"ab\"c", u"\\", u"d"}},
                                         SplitCase{u"a\\\\\\b d\"e f\"g h", {u"a\\\\\\b", u"de fg", u"h"}},
                                         SplitCase{u"a\\\\\\\"b c d", {u"a\\\"b", u"c", u"d"}},
                                         SplitCase{u"a\\\\\\\\\"b c\" d e", {u"a\\\\b c", u"d", u"e"}},
                                         SplitCase{u"a\"b\"\" c d", {u"ab\" c d"}}, SplitCase{u"\"a\"\"b\"", {u"a\"b"}},
                                         SplitCase{u"x\"\"y", {u"xy"}}, SplitCase{u"\"\"", {u""}},
                                         SplitCase{u"\"\" \"\"", {u"", u""}},
                                         SplitCase{u"C:\\Program Files\\x", {u"C:\\Program", u"Files\\x"}},
                                         SplitCase{u"\"C:\\Program Files\\\"", {u"C:\\Program Files\""}},
                                         SplitCase{u"\"unterminated arg", {u"unterminated arg"}},
                                         SplitCase{u"-g 象棋_1", {u"-g", u"象棋_1"}}));

TEST(JoinCommandLine, SplitGivesTheArgumentsBack) {
  // The hard cases are the empty argument, which needs quotes to exist at all, and a backslash
  // before the closing quote, which has to be doubled or it would escape that quote.
  const Args cases[] = {
      {},
      {u"-n"},
      {u""},
      {u"a b", u"", u"c"},
      {u"quote\"inside", u"\\\"", u"trailing\\", u"trailing space\\"},
      {u"\\\\server\\share\\", u"tab\there", u"中文 路径"},
  };
  for (const Args& args : cases) EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(args)), args);
  // Quotes are added only where they are needed.
  EXPECT_EQ(platform::JoinCommandLine({u"-a", u"x y"}), u"-a \"x y\"");
}

TEST(SplitCommandLineA, DoubleByteCharactersEndingInABackslashStayWhole) {
  // "乗" is 0x81 0x5C in GBK: its trail byte is a backslash and must not
  // escape the closing quote.
  const std::string line = "\"\x81\x5C\" -n";
  EXPECT_EQ(platform::SplitCommandLineA(line), (std::vector<std::string>{"\x81\x5C", "-n"}));
  // The second argument has a blank and so gets quotes, which puts its trail byte 0x5C right
  // before the closing one.
  std::vector<std::string> args = {"\x81\x5C", "a \x81\x5C"};
  EXPECT_EQ(platform::SplitCommandLineA(platform::JoinCommandLineA(args)), args);
  // Bytes that are not ANSI text are split byte by byte.
  EXPECT_EQ(platform::SplitCommandLineA("\xFF \"a b\""), (std::vector<std::string>{"\xFF", "a b"}));
}

}  // namespace
