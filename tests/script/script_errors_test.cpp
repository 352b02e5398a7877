// Error lines, source code pages and the development content folder.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/program_folder.h"
#include "script/archive_reader.h"
#include "script/content_folder.h"
#include "script/gx_game_script.h"
#include "script/script_errors.h"
#include "script/source_text.h"
#include "support/archives.h"
#include "support/files.h"
#include "support/lua_state.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace {

using testsupport::LuaState;
using testsupport::MakeArchive;
using testsupport::RecordingLog;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(ScriptErrors, ParsesTheLocationOfLuaMessages) {
  struct Case {
    std::string text, chunk;
    ScriptError want;
  } cases[] = {
      {"Hall\\Script\\Main.luac:12: 'end' expected", "", {"Hall\\Script\\Main.luac", 12, "'end' expected"}},
      {"[string \"x = \"]:1: unexpected symbol", "", {"x = ", 1, "unexpected symbol"}},
      {"C:\\games\\a.lua:3: oops", "", {"C:\\games\\a.lua", 3, "oops"}},
      {"a.lua:7: near 'b:2: c'", "", {"a.lua", 7, "near 'b:2: c'"}},
      {"(error object is a nil value)", "cb", {"cb", 0, "(error object is a nil value)"}},
      {"a.lua:x: no number", "k", {"k", 0, "a.lua:x: no number"}},
      {"first line:2: m\nsecond", "", {"first line", 2, "m"}},
  };
  for (const Case& c : cases) {
    ScriptError e = ParseScriptError(c.text, c.chunk);
    EXPECT_EQ(e.chunk, c.want.chunk) << c.text;
    EXPECT_EQ(e.line, c.want.line) << c.text;
    EXPECT_EQ(e.message, c.want.message) << c.text;
  }
  EXPECT_EQ(FormatScriptError({"a.lua", 3, "m"}), "a.lua:3: m");
  EXPECT_EQ(FormatScriptError({"a.lua", 0, "m"}), "a.lua: m");
}

TEST(ScriptErrors, ReportedLinesAreKeptNewestLast) {
  RecordingLog log;
  ClearRecentScriptErrors();
  // The serial is compared as a difference, because clearing the list is not relied on to reset
  // it.
  const std::uint64_t before = ScriptErrorSerial();
  // Goes three past the capacity with different lines, so that no two reports merge; the report
  // after the loop makes it four past.
  for (int k = 0; k < int(kKeptScriptErrors) + 3; ++k) ReportScriptError("e.lua:" + std::to_string(k + 1) + ": m");
  ReportScriptError("two\nlines:4: x");
  EXPECT_EQ(ScriptErrorSerial() - before, kKeptScriptErrors + 4);
  auto kept = RecentScriptErrors();
  ASSERT_EQ(kept.size(), kKeptScriptErrors);
  EXPECT_EQ(kept.back().chunk, "two lines");  // one line, breaks as spaces
  // The first error stays; the oldest after it make room.
  EXPECT_EQ(kept[0].line, 1);
  EXPECT_EQ(kept[1].line, 6);
  ASSERT_EQ(log.lines.size(), kKeptScriptErrors + 4);
  EXPECT_EQ(log.lines.back(), u"two lines:4: x");
}

// An error every frame must not push out the error that caused it.
TEST(ScriptErrors, IdenticalErrorsAreOneEntryWithACount) {
  RecordingLog log;
  ClearRecentScriptErrors();
  ReportScriptError("Syntax.lua:3: '=' expected near 'x'");
  // The two errors alternate, so repeats have to be found in the list and not just in its last
  // entry.
  for (int frame = 0; frame < 100; ++frame) {
    ReportScriptError("Wnd.lua:7: attempt to call a nil value");
    ReportScriptError("Wnd.lua:9: attempt to index a nil value");
  }
  // As many different errors as the list can hold push out both Wnd.lua entries, but not the first
  // error.
  for (int k = 0; k < int(kKeptScriptErrors); ++k) ReportScriptError("Other.lua:" + std::to_string(k + 1) + ": m");
  const auto kept = RecentScriptErrors();
  ASSERT_EQ(kept.size(), kKeptScriptErrors);
  EXPECT_EQ(kept[0].chunk, "Syntax.lua");
  EXPECT_EQ(kept[0].count, 1);
  EXPECT_EQ(kept.back().line, int(kKeptScriptErrors));
  ClearRecentScriptErrors();
  for (int frame = 0; frame < 100; ++frame) ReportScriptError("Wnd.lua:7: attempt to call a nil value");
  ASSERT_EQ(RecentScriptErrors().size(), 1u);
  EXPECT_EQ(RecentScriptErrors()[0].count, 100);
  // Merging and clearing affect only the kept list: 1 report, 2 * 100 in the first loop, the
  // filling ones and the last 100 were all logged.
  EXPECT_EQ(log.lines.size(), 1u + 200u + kKeptScriptErrors + 100u);  // the log still has every report
}

// Development mode: where an error was raised, every level with a line.
TEST(ScriptErrors, TracebacksNameEachLevelOfTheCallStack) {
  const std::string source =
      "local function inner()\n  missing()\nend\n"
      "local function outer()\n  inner()\nend\n"
      "outer()\n";
  for (bool on : {true, false}) {
    RecordingLog log;
    ClearRecentScriptErrors();
    SetScriptTracebacks(on);
    LuaState L;
    lua_pushinteger(L, 7);  // below the call: left alone
    ASSERT_EQ(luaL_loadbuffer(L, source.data(), source.size(), "@Hall\\Deep.lua"), 0);
    ASSERT_NE(ProtectedScriptCall(L, 0, 0), 0);
    // After the failure the stack holds the 7 from before and the error value; the function and
    // anything used for the traceback are gone.
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, -1),
                 "Hall\\Deep.lua:2: attempt to call global 'missing' (a nil value)");  // the error value as raised
    ReportFailedChunk(L, "Hall\\Deep.lua");
    // The setting is not tied to a Lua state, so it is switched off before the checks that could
    // end the test early.
    SetScriptTracebacks(false);
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string stack = "Hall\\Deep.lua:2 < Hall\\Deep.lua:5 < Hall\\Deep.lua:7";
    const std::u16string line = u"Hall\\Deep.lua:2: attempt to call global 'missing' (a nil value)";
    // The traceback is added to the log line as a suffix; the error value and the parsed line
    // number are the same in both modes.
    EXPECT_EQ(log.lines[0], on ? line + u" [stack: " + ToWide(stack) + u"]" : line);
    EXPECT_EQ(RecentScriptErrors().at(0).stack, on ? stack : "");
    EXPECT_EQ(RecentScriptErrors().at(0).line, 2);
  }
}

TEST(SourceText, TellsUtf8FromAnsiSource) {
  const std::string utf8 = "t = \"\xE4\xBD\xA0\xE5\xA5\xBD\"";  // 你好
  const std::string gbk = "t = \"\xC4\xE3\xBA\xC3\"";           // 你好 in CP936
  EXPECT_TRUE(IsUtf8Source(utf8));
  EXPECT_FALSE(IsUtf8Source(gbk));
  EXPECT_FALSE(IsUtf8Source("x = 1"));  // ASCII is both
  // The ESC byte marks a precompiled chunk, whose bytes must not be converted as text.
  EXPECT_FALSE(IsUtf8Source("\x1BLua\x51"));
  // The byte order mark decides by itself, though the rest is plain ASCII; the conversion below
  // then drops it.
  EXPECT_TRUE(IsUtf8Source("\xEF\xBB\xBFx = 1"));
  EXPECT_EQ(SourceToAnsi(utf8), gbk);
  EXPECT_EQ(SourceToAnsi(gbk), gbk);
  EXPECT_EQ(SourceToAnsi("\xEF\xBB\xBFx = 1"), "x = 1");
  // This form gives no text at all when a character cannot be mapped. ConvertSourceToAnsi, tested
  // next, puts a question mark there.
  EXPECT_FALSE(SourceToAnsi("s = '\xF0\x9F\x98\x80'"));  // an emoji has no CP936 form
}

// One character the code page lacks spoils only itself.
TEST(SourceText, ConvertsCharacterByCharacter) {
  struct Case {
    std::string utf8, ansi;
    std::vector<std::string> lines;
  };
  // Positions are line:column from 1, with columns in characters, not bytes. In the second case
  // five ASCII characters and one three-byte character come before U+00A0, so it is at column 7.
  // In the last the BOM is not counted and the stray byte counts as one.
  const std::vector<Case> cases = {
      {"t = '\xE4\xBD\xA0'", "t = '\xC4\xE3'", {}},
      {"a = '\xE4\xBD\xA0\xC2\xA0\xE5\xA5\xBD'", "a = '\xC4\xE3?\xBA\xC3'", {"f:1:7: U+00A0 not in CP936"}},
      {"x = 1\r\n-- \xF0\x9F\x98\x80\xE4\xBD\xA0\n\xF0\x9F\x98\x81",
       "x = 1\r\n-- ?\xC4\xE3\n?",
       {"f:2:4: U+1F600 not in CP936", "f:3:1: U+1F601 not in CP936"}},
      // A BOM before bytes that are not UTF-8: the bytes stay.
      {"\xEF\xBB\xBFs = '\xFF\xF0\x9F\x98\x80'", "s = '\xFF?'", {"f:1:7: U+1F600 not in CP936"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const AnsiSource out = ConvertSourceToAnsi(c.utf8);
    EXPECT_EQ(out.text, c.ansi);
    std::vector<std::string> lines;
    for (const UnmappedCharacter& u : out.unmapped) lines.push_back(UnmappedCharacterLine("f", u));
    EXPECT_EQ(lines, c.lines);
    // SourceToAnsi succeeds exactly when the longer form has nothing to report.
    EXPECT_EQ(SourceToAnsi(c.utf8).has_value(), c.lines.empty());
  }
}

// Gives a test one mounted archive in a temporary program folder. The content folder "dev" beside
// it stays out of use until UseFolder is called, so a test can look at entries before and after.
class ContentFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::OverrideProgramFolderForTesting(dir.Path());
    MakeArchive(dir / "a.gxp", {{"Hall\\Script\\Main.luac", "note = 'archive'"}, {"Hall\\Image\\x.png", "png"}});
    ASSERT_TRUE(archives.Mount(ToWide((dir / "a.gxp").string())));
  }
  // The content folder and the program folder are set for the whole process; left in place, they
  // would reach into later tests and point to a folder that is gone.
  void TearDown() override {
    SetContentFolder(nullptr);
    platform::OverrideProgramFolderForTesting({});
  }
  // Copies the bytes at once, so the text does not depend on how long the reader keeps its buffer.
  std::string Entry(const std::string& name) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!archives.ReadArchiveEntry(ToWide(name), data, size)) return "<none>";
    return std::string(reinterpret_cast<const char*>(data), size);
  }
  // The first argument is the place on disk, the second the prefix shown in source names and error
  // lines, as in "dev\Hall\Script\Main.lua".
  void UseFolder() { SetContentFolder(std::make_shared<CContentFolder>((dir / "dev").string() + "/", "dev\\")); }

  // Declared before archives and so destroyed after it: the folder outlives the set that has a
  // file from it mounted.
  TempFolder dir;
  CGXPArchiveSet archives;
};

TEST_F(ContentFolderTest, FilesComeBeforeTheArchivesAndSourcesBeforeCompiledEntries) {
  WriteFile(dir / "dev" / "Hall" / "Script" / "Main.lua", "note = '\xE4\xBD\xA0'");
  // Written with other upper and lower case than the entry asked for below, as archive names are
  // matched without regard to case.
  WriteFile(dir / "dev" / "Hall" / "image" / "X.png", "mine");
  EXPECT_EQ(Entry("Hall\\Script\\Main.luac"), "note = 'archive'");  // no folder yet
  UseFolder();
  // The request is for Main.luac, but the folder's Main.lua answers it, so a script list written
  // for compiled entries can run sources.
  EXPECT_EQ(Entry("Hall\\Script\\Main.luac"), "note = '\xC4\xE3'");  // converted from UTF-8
  EXPECT_EQ(archives.SourceName("Hall\\Script\\Main.luac"), "dev\\Hall\\Script\\Main.lua");
  EXPECT_EQ(Entry("Hall\\Image\\x.png"), "mine");
  EXPECT_EQ(Entry("Hall\\Script\\Other.luac"), "<none>");
  // A name found nowhere comes back unchanged, without the folder's prefix.
  EXPECT_EQ(archives.SourceName("Hall\\Image\\none.png"), "Hall\\Image\\none.png");
}

TEST_F(ContentFolderTest, ACharacterTheCodePageLacksIsOneQuestionMarkAndOneLine) {
  RecordingLog log;
  UseFolder();
  // The literal is split after \xA0 because a hex escape takes in all hex digits that follow, and
  // the b would become part of it.
  WriteFile(dir / "dev" / "Hall" / "Script" / "Main.lua",
            "note = '\xE4\xBD\xA0'\nnbsp = 'a\xC2\xA0"
            "b'");
  EXPECT_EQ(Entry("Hall\\Script\\Main.luac"), "note = '\xC4\xE3'\nnbsp = 'a?b'");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], u"dev\\Hall\\Script\\Main.lua:2:10: U+00A0 not in CP936");
  EXPECT_EQ(Entry("Hall\\Script\\Main.luac"), "note = '\xC4\xE3'\nnbsp = 'a?b'");
  EXPECT_EQ(log.lines.size(), 1u) << "said once per version of the file";
}

TEST_F(ContentFolderTest, AChangedFileIsReadAgainAndOldBytesStayValid) {
  UseFolder();
  WriteFile(dir / "dev" / "t.lua", "v = 1");
  const std::uint8_t* first = nullptr;
  std::size_t size = 0;
  // The pointer goes to bytes owned by the reader. It is kept across the rewrite to check that
  // reading the new version leaves the old bytes in place.
  ASSERT_TRUE(archives.ReadArchiveEntry(u"t.luac", first, size));
  const std::string firstText(reinterpret_cast<const char*>(first), size);
  WriteFile(dir / "dev" / "t.lua", "v = 222");
  EXPECT_EQ(Entry("t.luac"), "v = 222");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), size), firstText);
}

TEST_F(ContentFolderTest, BadSourcesGiveErrorLinesNotCrashes) {
  RecordingLog log;
  UseFolder();
  CGXGameScript script;
  // The reader is set by plain pointer and belongs to the fixture, so it is reset after the run,
  // before the fixture is destroyed.
  SetCurrentArchiveReader(&archives);
  // Binary bytes under a source's name, and a source of 10 MB.
  std::string binary(4096, '\0');
  // 37 is odd, so k * 37 + 11 goes through all 256 byte values before it repeats. The first byte
  // is 11 and not ESC, so the file is taken as source text.
  for (std::size_t k = 0; k < binary.size(); ++k) binary[k] = char(k * 37 + 11);
  WriteFile(dir / "dev" / "Bin.lua", binary);
  // The signature and version are right, but the next byte is 11 where the format 0 belongs, which
  // is why the header is reported as unsupported.
  WriteFile(dir / "dev" / ".lua", "\x1BLua\x51" + binary);  // named ".lua" alone, a damaged chunk
  WriteFile(dir / "dev" / "Big.lua", "big = 1\n" + std::string(10u << 20, '-') + "\n");
  std::string huge;
  // Makes lines such as "t0 = 0" and "t1 = 1", with a new global and a new number on each, until
  // the text reaches 10 MB.
  for (int k = 0; huge.size() < (10u << 20); ++k) huge += "t" + std::to_string(k) + " = " + std::to_string(k) + "\n";
  WriteFile(dir / "dev" / "Huge.lua", huge);
  const std::string list = "Bin.lua\r\n.lua\r\nBig.lua\r\nHuge.lua\r\n";
  script.RunList(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  SetCurrentArchiveReader(nullptr);
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_TRUE(log.lines[0].starts_with(u"dev\\Bin.lua:")) << ToNarrow(log.lines[0]);
  EXPECT_EQ(log.lines[1], u"dev\\.lua: unsupported header in precompiled chunk");
  EXPECT_NE(log.lines[1].find(u"precompiled chunk"), std::u16string::npos) << ToNarrow(log.lines[1]);
  // The 10 MB comment line runs; the one with 10 MB of globals runs or fails with a line.
  lua_getglobal(script.State(), "big");
  // The assignment before the huge comment took effect, which shows that the file was both loaded
  // and run.
  EXPECT_EQ(lua_tonumber(script.State(), -1), 1);
  lua_pop(script.State(), 1);
  // Errors must name the file in the content folder, where it can be edited, and not the entry in
  // the list.
  for (const auto& line : log.lines) EXPECT_TRUE(line.starts_with(u"dev\\")) << ToNarrow(line);
}

}  // namespace
