// The native helpers behind GXGame, without Lua.
#include <gtest/gtest.h>

#include "common/md5.h"
#include "gxgame_fixture.h"
#include "hall/game_api_files.h"
#include "hall/game_api_shell.h"
#include "hall/game_api_text.h"
#include "hall/game_api_time.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(GXGameText, SubUnitsKeepsTheEndThenDropsBeforeTheStart) {
  struct Case {
    std::u16string text;
    std::int64_t start, end;
    std::u16string expected;
  } cases[] = {
      {u"一二三四五六", 3, 4, u"三四"},
      {u"一二三四五六", 6, 10, u"一二三四五六"},
      {u"一二三四五六", 1, 6, u"一二三四五六"},
      {u"一二三四五六", 1, 1, u"一"},
      {u"一二三四五六", 0, 3, u""},
      {u"一二三四五六", -4, 3, u""},
      {u"一二三四五六", 2, 0, u""},
      {u"一二三四五六", 2, -1, u""},
      {u"一二三四五六", 5, 3, u""},
      {u"一二三四五六", 7, 3, u"一二三"},
      {u"ab中文cd", 2, 4, u"b中文"},
      {u"", 1, 1, u""},
      {u"一二三四五六", 5, 5, u"五"},
      {u"一二三四五六", 6, 5, u"一二三四五"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gxtext::SubUnits(c.text, c.start, c.end), c.expected) << c.start << "," << c.end;
}

TEST(GXGameText, MaskWordReplacesEachOccurrenceOnce) {
  struct Case {
    std::u16string text, word, expected;
  } cases[] = {
      {u"你好世界你好", u"你好", u"**世界**"},
      {u"abcabc", u"b", u"a*ca*c"},
      {u"aaa", u"aa", u"**a"},
      {u"a*b*c", u"*", u"a*b*c"},
      {u"**", u"**", u"**"},
      {u"文字", u"", u"文字"},
      {u"文字", u"文字文字", u"文字"},
      {u"坏蛋,坏蛋!", u"坏蛋", u"**,**!"},
      {u"", u"x", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(gxtext::MaskWord(c.text, c.word), c.expected);
}

TEST(GXGameText, NarrowFormsKeepTheConversionLimits) {
  auto gbk = [](std::string_view utf8) { return platform::Utf8ToAnsi(utf8); };
  auto han = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "中";
    return s;
  };
  const std::string han256 = han(256), han257 = han(257), han128 = han(128), han127 = han(127);
  EXPECT_EQ(gxtext::UnitCount(gbk(han256)), 256);
  EXPECT_EQ(gxtext::UnitCount(gbk(han257)), 0);
  EXPECT_EQ(gxtext::UnitCount(std::string(256, 'a')), 256);
  EXPECT_EQ(gxtext::UnitCount(std::string(257, 'a')), 0);
  EXPECT_EQ(gxtext::UnitCount(std::string_view("ab\0cd", 5)), 2);  // ends at the first zero byte
  // 128 Chinese characters are 256 bytes: one more than the narrow text holds.
  EXPECT_EQ(gxtext::Sub(gbk(han128), 1, 200), "");
  EXPECT_EQ(gxtext::Sub(gbk(han127), 1, 200), gbk(han127));
  EXPECT_EQ(gxtext::Sub(gbk(han257), 1, 2), "");
  EXPECT_EQ(gxtext::Exchange(gbk(han256), gbk("中")), "");                       // 256 asterisks: one byte too many
  EXPECT_EQ(gxtext::Exchange(gbk(han(200)), gbk("中")), std::string(200, '*'));  // 400 bytes in, 200 out
  EXPECT_EQ(gxtext::Exchange(gbk(han257), gbk("中")), "");
}

TEST(GXGameTime, DifferencesAreSplitTowardZero) {
  using V = std::array<std::int64_t, 6>;
  EXPECT_EQ(gxtime::TimeValue(1000, 1000 + 86401), (V{2, -1, 0, 0, -1, -86401}));
  EXPECT_EQ(gxtime::TimeValue(93784, 0), (V{1, 1, 2, 3, 4, 93784}));
  EXPECT_EQ(gxtime::TimeValue(5, 5), (V{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(gxtime::TimeValue(0, 3599), (V{2, 0, 0, -59, -59, -3599}));
}

TEST(GXGameTime, LocalConversionsFollowTheTimeZone) {
  ScopedTimeZone zone("Europe/Berlin");
  gxtime::DateTime summer;
  summer.fields = {2024, 7, 0, 1, 12, 0, 0, 0};
  EXPECT_EQ(gxtime::ToTime(summer), 1719828000);  // 10:00 UTC under CEST
  gxtime::DateTime winter;
  winter.fields = {2024, 1, 0, 1, 12, 0, 0, 999};
  EXPECT_EQ(gxtime::ToTime(winter), 1704106800);  // 11:00 UTC under CET
  auto back = gxtime::BreakDown(1719828000);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fields, (std::array<std::uint16_t, 8>{2024, 7, 1, 1, 12, 0, 0, 0}));  // a Monday

  // Out of range: no table, a year before 1900, before 1970 or after 3000.
  gxtime::DateTime old;
  old.fields = {1899, 12, 0, 31, 0, 0, 0, 0};
  EXPECT_EQ(gxtime::ToTime(std::nullopt), 0);
  EXPECT_EQ(gxtime::ToTime(old), 0);
  old.fields[0] = 1950;
  EXPECT_EQ(gxtime::ToTime(old), 0);
  old.fields[0] = 3001;
  EXPECT_EQ(gxtime::ToTime(old), 0);
  EXPECT_FALSE(gxtime::BreakDown(-1));
  EXPECT_FALSE(gxtime::BreakDown(gxtime::kLatestTime + 1));
  EXPECT_TRUE(gxtime::BreakDown(0));
}

class GXGameFiles : public ::testing::Test {
 protected:
  fs::path At(const char* name) const { return folder.Path() / name; }
  testsupport::ProgramFolder folder;
  CGXScriptFiles files;
};

TEST_F(GXGameFiles, WritesAndReadsBackLittleEndian) {
  int out = files.Open(At("data.bin"), true);
  ASSERT_GT(out, 0);
  EXPECT_EQ(files.WriteInt(out, -2), 4);
  EXPECT_EQ(files.WriteText(out, std::string_view("ab\0cd", 5)), 3);  // up to the zero, plus one
  EXPECT_EQ(files.ReadInt(out), 0);                                   // not open for reading
  EXPECT_EQ(ReadFile(At("data.bin")), std::string("\xFE\xFF\xFF\xFF"
                                                  "ab\0",
                                                  7));  // written through at once
  EXPECT_TRUE(files.Close(out));
  EXPECT_FALSE(files.Close(out));

  int in = files.Open(At("data.bin"), false);
  ASSERT_GT(in, out);  // handles are not reused
  EXPECT_EQ(files.WriteInt(in, 1), 0);
  EXPECT_EQ(files.ReadInt(in), -2);
  EXPECT_EQ(files.ReadText(in, 10), std::string("ab\0", 3));
  EXPECT_EQ(files.ReadText(in, 10), "");
  EXPECT_EQ(files.ReadInt(in), 0);
}

TEST_F(GXGameFiles, ShortReadsAndTheReadCap) {
  WriteFile(At("two.bin"), "\x01\x02");
  int in = files.Open(At("two.bin"), false);
  EXPECT_EQ(files.ReadInt(in), 0x0201);
  std::string big(100000, 'x');
  big[70000] = '\0';
  WriteFile(At("big.bin"), big);
  int h = files.Open(At("big.bin"), false);
  EXPECT_EQ(files.ReadText(h, 100000).size(), 65535u);
  EXPECT_EQ(files.ReadText(h, 100000), big.substr(65535));  // zero bytes included
  EXPECT_EQ(files.ReadText(h, 0), "");
  EXPECT_EQ(files.ReadText(h, -5), "");
}

TEST_F(GXGameFiles, WhatCannotBeOpenedGivesMinusOne) {
  fs::create_directory(At("dir"));
  ::mkfifo(At("pipe").c_str(), 0600);
  EXPECT_EQ(files.Open(At("missing.bin"), false), -1);
  EXPECT_EQ(files.Open(At("dir"), false), -1);
  EXPECT_EQ(files.Open(At("dir"), true), -1);
  EXPECT_EQ(files.Open(At("pipe"), false), -1);  // would wait for a writer
  EXPECT_EQ(files.Open(At("nofolder/x.bin"), true), -1);
  EXPECT_EQ(files.Open({}, true), -1);
  EXPECT_EQ(files.OpenCount(), 0u);
  for (int unknown : {-1, 0, 1, 12345}) {
    EXPECT_EQ(files.WriteInt(unknown, 1), 0);
    EXPECT_EQ(files.WriteText(unknown, "x"), 0);
    EXPECT_EQ(files.ReadInt(unknown), 0);
    EXPECT_EQ(files.ReadText(unknown, 4), "");
    EXPECT_FALSE(files.Close(unknown));
  }
}

TEST_F(GXGameFiles, OpenFilesCloseWithTheTable) {
  WriteFile(At("a.bin"), "a");
  {
    CGXScriptFiles table;
    table.Open(At("a.bin"), false);
    table.Open(At("b.bin"), true);
    EXPECT_EQ(OpenFilesUnder(folder.Path()), 2);
  }
  EXPECT_EQ(OpenFilesUnder(folder.Path()), 0);
}

TEST(GXGameShell, FileDigestsAreStreamedOverTheWholeFile) {
  testsupport::ProgramFolder folder;
  WriteFile(folder.Path() / "empty.bin", "");
  WriteFile(folder.Path() / "abc.txt", "abc");
  std::string big;
  for (int i = 0; i < 300000; ++i) big.push_back(char(i * 7 + i / 251));
  WriteFile(folder.Path() / "big.bin", big);
  EXPECT_EQ(gxshell::FileMD5(folder.Path() / "empty.bin"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(gxshell::FileMD5(folder.Path() / "abc.txt"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(gxshell::FileMD5(folder.Path() / "big.bin"), CGXMD5(big).HexDigestA());
  EXPECT_EQ(gxshell::FileMD5(folder.Path() / "missing.bin"), "");
  EXPECT_EQ(gxshell::FileMD5(folder.Path()), "");
  EXPECT_EQ(gxshell::FileMD5({}), "");
}

TEST(GXGameShell, OneFolderAtATime) {
  testsupport::ProgramFolder folder;
  EXPECT_TRUE(gxshell::CreateOneFolder(folder.Path() / "new"));
  EXPECT_TRUE(fs::is_directory(folder.Path() / "new"));
  EXPECT_FALSE(gxshell::CreateOneFolder(folder.Path() / "new"));
  EXPECT_FALSE(gxshell::CreateOneFolder(folder.Path() / "no" / "child"));
  WriteFile(folder.Path() / "file", "x");
  EXPECT_FALSE(gxshell::CreateOneFolder(folder.Path() / "file"));
  EXPECT_FALSE(gxshell::CreateOneFolder({}));
}

TEST(GXGameShell, ScreenshotNamesShowTheLocalTime) {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 8;
  when.tm_sec = 9;
  EXPECT_EQ(gxshell::ScreenshotName(when, platform::Utf8ToAnsi("对局")),
            u"screen\\2024年03月05日07时08分09秒 对局.jpg");
  EXPECT_EQ(gxshell::ScreenshotName(when, ""), u"screen\\2024年03月05日07时08分09秒 .jpg");
  EXPECT_EQ(gxshell::ScreenshotName(when, std::string_view("a\0b", 3)), u"screen\\2024年03月05日07时08分09秒 a.jpg");
  EXPECT_EQ(gxshell::ScreenshotName(when, std::string(300, 'n')), u"");  // beyond the conversions
  // The fixed part takes 38 narrow bytes (32 units); the whole name 255 bytes at most.
  EXPECT_EQ(gxshell::ScreenshotName(when, std::string(217, 'n')).size(), 32u + 217u);
  EXPECT_EQ(gxshell::ScreenshotName(when, std::string(218, 'n')), u"");
}

}  // namespace
