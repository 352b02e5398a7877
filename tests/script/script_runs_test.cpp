// The hall's script holder and GXGame's script-running functions, run
// against real archives mounted through CGXPArchiveSet and real files under
// a test program folder.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "platform/program_folder.h"
#include "script/archive_reader.h"
#include "script/bytecode.h"
#include "script/gx_game_script.h"
#include "script/script_list.h"
#include "script/wrap_script_runs.h"
#include "support/archives.h"
#include "support/files.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testsupport::MakeArchive;
using testsupport::ReadFile;
using testsupport::RecordingLog;
using testsupport::TempFolder;
using testsupport::WriteFile;

// note(text): appends "text;" to the global trace.
int Note(lua_State* L) {
  lua_getglobal(L, "trace");
  if (!lua_isstring(L, -1)) {
    lua_pop(L, 1);
    lua_pushliteral(L, "");
  }
  lua_pushvalue(L, 1);
  lua_pushliteral(L, ";");
  lua_concat(L, 3);
  lua_setglobal(L, "trace");
  return 0;
}

// source(): the chunk name of the function that calls it.
int Source(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "S", &ar)) return 0;
  lua_pushstring(L, ar.source);
  return 1;
}

// count(...): how many values it was given.
int Count(lua_State* L) {
  lua_pushinteger(L, lua_gettop(L));
  return 1;
}

void RegisterTestTables(lua_State* L) {
  luaL_register(L, "GXGame", kGXGameScriptRunFunctions);
  lua_pop(L, 1);
  lua_register(L, "note", Note);
  lua_register(L, "source", Source);
  lua_register(L, "count", Count);
}

std::string Compiled32(const char* file) {
  const std::string native = ReadFile(fs::path(GX_TEST_CHUNK_DIR) / file);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(luabc::Translate(std::vector<std::uint8_t>(native.begin(), native.end()), 4, out));
  return std::string(out.begin(), out.end());
}

class ScriptRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::OverrideProgramFolderForTesting(dir.Path());
    MakeArchive(dir / "hall" / "Script" / "script.gxp",
                {
                    {"Hall\\Script\\A.luac", "note('A')"},
                    {"Hall\\Script\\B.luac", "note('B')"},
                    {"Hall\\Script\\Named.luac", "note(source())"},
                    {"Hall\\Script\\Compiled.luac", Compiled32("note_compiled.luac")},
                    {"AB.lua.luac", "note('joined')"},
                    {"Xc.luac", "note('xc')"},
                    {"Bad\\Syntax.luac", "note('never' "},
                    {"Bad\\Runtime.luac", "note('before'); local x; x()"},
                    {"Game\\x.lua", "note('archive')"},
                    {"Game\\broken.lua", "note("},
                    {"Packets\\list.ll", "P1.lua\r\nMissing.lua\r\n"},
                    {"P1.luac", "note('p1')"},
                });
    ASSERT_TRUE(archives.Mount(ToWide((dir / "hall" / "Script" / "script.gxp").string())));
    SetCurrentArchiveReader(&archives);
  }
  void TearDown() override {
    SetCurrentArchiveReader(nullptr);
    platform::OverrideProgramFolderForTesting({});
  }

  bool RunList(std::string_view text) {
    return script.RunList(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  lua_State* L() { return script.EnsureState(); }
  std::string Trace() {
    lua_getglobal(L(), "trace");
    std::string text = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "";
    lua_pop(L(), 1);
    return text;
  }
  // Runs source in the hall state; the error text or "".
  std::string Run(std::string_view source) {
    if (luaL_loadbuffer(L(), source.data(), source.size(), "=test") != 0 || lua_pcall(L(), 0, 0, 0) != 0) {
      std::string error = lua_tostring(L(), -1);
      lua_pop(L(), 1);
      return error;
    }
    return "";
  }
  int GlobalType(const char* name) {
    lua_getglobal(L(), name);
    int type = lua_type(L(), -1);
    lua_pop(L(), 1);
    return type;
  }
  double Global(const char* name) {
    lua_getglobal(L(), name);
    double v = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return v;
  }

  TempFolder dir;
  CGXPArchiveSet archives;
  int registrations = 0;
  CGXGameScript script{[this](lua_State* L) {
    ++registrations;
    RegisterTestTables(L);
  }};
  RecordingLog log;
};

TEST_F(ScriptRunsTest, RunListRunsEveryCrLfLineFromTheArchives) {
  EXPECT_EQ(script.State(), nullptr);
  EXPECT_TRUE(RunList("Hall\\Script\\A.lua\r\nHall\\Script\\B.lua\r\nHall\\Script\\Compiled.lua\r\n"));
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(Trace(), "A;B;compiled;");
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_TRUE(RunList("Hall\\Script\\A.lua"));
  EXPECT_EQ(registrations, 1);  // the state is made once
  EXPECT_EQ(Trace(), "A;B;compiled;A;");
}

TEST_F(ScriptRunsTest, BareLineFeedsMakeOneLine) {
  EXPECT_TRUE(RunList("A.lua\nB.lua\n"));
  EXPECT_EQ(Trace(), "joined;");  // "A.luaB.lua" -> "AB.lua.luac"
}

TEST_F(ScriptRunsTest, AListWithoutCrLfLineEndsIsSaidToLackThem) {
  EXPECT_TRUE(RunList("Hall\\Script\\A.lua\nHall\\Script\\B.lua\n"));
  EXPECT_TRUE(RunList("Nowhere.lua\r\nNowhere\n2.lua\r\n"));
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0],
            u"Hall\\Script\\GameWnd.ll:1: \"Hall\\Script\\AHall\\Script\\B.lua.luac\" not found in the archives "
            u"nor as a list file on disk (the list has no CR-LF line ends, so it reads as one line)");
  // Some CR-LF line ends: a stray line feed is not the list's fault.
  for (int k : {1, 2}) EXPECT_EQ(log.lines[std::size_t(k)].find(u"CR-LF"), std::u16string::npos);

  CGXPArchiveSet none;
  RunArchiveList(L(), none, "A.lua\nB.lua", "Packets\\list.ll");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(),
            u"Packets\\list.ll:1: \"AB.lua.luac\" not found in the archives (the list has no CR-LF "
            u"line ends, so it reads as one line)");
}

TEST_F(ScriptRunsTest, ChunksAreNamedByTheRewrittenLine) {
  // "@" + name: Lua's messages show the name itself ("Hall\Script\Named.luac:3: ...").
  EXPECT_TRUE(RunList("Hall\\Script\\Named.lua\r\nX.luac\r\n"));
  EXPECT_EQ(Trace(), "@Hall\\Script\\Named.luac;xc;");
}

TEST_F(ScriptRunsTest, ErrorsAndMissingLinesAreReportedAndSkipped) {
  EXPECT_TRUE(RunList("Bad\\Syntax.lua\r\nNowhere.lua\r\nBad\\Runtime.lua\r\nHall\\Script\\A.lua"));
  EXPECT_EQ(Trace(), "before;A;");
  // One line each: chunk, line, message; the missing entry by its list line.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], u"Bad\\Syntax.luac:1: ')' expected near '<eof>'");
  EXPECT_EQ(log.lines[1],
            u"Hall\\Script\\GameWnd.ll:2: \"Nowhere.luac\" not found in the archives nor as a list file on disk");
  EXPECT_EQ(log.lines[2], u"Bad\\Runtime.luac:1: attempt to call local 'x' (a nil value)");
  for (int level : log.levels) EXPECT_EQ(level, 3);
}

TEST_F(ScriptRunsTest, ASourcePackedUnderItsOwnNameIsNamedInTheError) {
  // The list names Game\x.lua; the archives hold that name but not the
  // compiled Game\x.luac the list looks up.
  EXPECT_TRUE(RunList("Game\\x.lua"));
  EXPECT_EQ(Trace(), "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(u"GameWnd.ll:1: \"Game\\x.luac\" not found in the archives nor as a list file on disk "
                              u"(the archives hold \"Game\\x.lua\""),
            std::u16string::npos)
      << ToNarrow(log.lines[0]);
}

TEST_F(ScriptRunsTest, MissingFilesOfAListOnDiskAreReportedWithTheirLine) {
  WriteFile(dir / "Lists" / "more.ll", "one.lua\n\nmissing.lua\n");
  WriteFile(dir / "one.lua", "note('one')\nlocal x = 1 +");
  EXPECT_TRUE(RunList("Lists\\more.ll"));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], u"one.lua:2: unexpected symbol near '<eof>'");
  EXPECT_EQ(log.lines[1], u"Lists\\more.ll:3: \"missing.lua\" not found");
}

TEST_F(ScriptRunsTest, LineMissingFromTheArchivesIsAListFileOnDisk) {
  WriteFile(dir / "Lists" / "more.ll", "Scripts\\one.lua\r\nscripts\\TWO.lua\n");
  WriteFile(dir / "scripts" / "one.lua", "note('one')");
  WriteFile(dir / "scripts" / "two.lua", "note('two')");
  EXPECT_TRUE(RunList("Hall\\Script\\A.lua\r\nlists\\More.ll\r\nHall\\Script\\B.lua"));
  EXPECT_EQ(Trace(), "A;one;two;B;");
}

TEST_F(ScriptRunsTest, WithoutTheEngineLinesAreSkipped) {
  WriteFile(dir / "Lists" / "more.ll", "one.lua\n");
  WriteFile(dir / "one.lua", "note('one')");
  SetCurrentArchiveReader(nullptr);
  EXPECT_TRUE(RunList("Hall\\Script\\A.lua\r\nLists\\more.ll"));
  EXPECT_NE(script.State(), nullptr);
  EXPECT_EQ(Trace(), "");
}

TEST_F(ScriptRunsTest, RunListFileNeedsItsFile) {
  WriteFile(dir / "list.txt", "one.lua\n\nmissing.lua\none.lua");
  WriteFile(dir / "one.lua", "note('one')");
  EXPECT_FALSE(script.RunListFile((dir / "nothing.txt").string()));
  EXPECT_TRUE(script.RunListFile((dir / "list.txt").string()));
  EXPECT_EQ(Trace(), "one;one;");
}

TEST_F(ScriptRunsTest, ProtectedCallLogsErrorsOfCallbacks) {
  ASSERT_EQ(Run("function fails() local x; x() end function works() return 7 end"), "");
  lua_getglobal(L(), "fails");
  EXPECT_NE(script.ProtectedCall(0, 0), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with(u"Lua error return function \uFF1A")) << ToNarrow(log.lines[0]);
  EXPECT_NE(log.lines[0].find(u"attempt to call local 'x'"), std::u16string::npos);
  EXPECT_EQ(log.levels[0], 3);
  EXPECT_EQ(lua_gettop(L()), 1);  // the error value stays
  lua_settop(L(), 0);

  lua_getglobal(L(), "works");
  EXPECT_EQ(script.ProtectedCall(0, 1), 0);
  EXPECT_EQ(lua_tonumber(L(), -1), 7);
  EXPECT_EQ(log.lines.size(), 1u);
  lua_settop(L(), 0);

  // A long message is logged whole.
  ASSERT_EQ(Run("function long() local t = {} t['" + std::string(600, 'k') + "']() end"), "");
  lua_getglobal(L(), "long");
  script.ProtectedCall(0, 0);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_GT(log.lines[1].size(), 300u);
  lua_settop(L(), 0);

  // Errors that are not texts still leave one line each, naming their type.
  // (The state has no base library, so the errors are raised from C.)
  lua_CFunction raisers[] = {[](lua_State* s) {
                               lua_pushnil(s);
                               return lua_error(s);
                             },
                             [](lua_State* s) {
                               lua_newtable(s);
                               return lua_error(s);
                             }};
  for (lua_CFunction raise : raisers) {
    lua_pushcfunction(L(), raise);
    EXPECT_NE(script.ProtectedCall(0, 0), 0);
    lua_settop(L(), 0);
  }
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[2], u"Lua error return function \uFF1A(error object is a nil value)");
  EXPECT_EQ(log.lines[3], u"Lua error return function \uFF1A(error object is a table value)");
}

TEST_F(ScriptRunsTest, DoStringScriptReturnsTheInteger1) {
  ASSERT_EQ(Run("r = GXGame.DoStringScript('x = 5') bad = GXGame.DoStringScript('x = ') "
                "n = count(GXGame.DoStringScript('local y; y()')) m = GXGame:DoStringScript('z = 2')"),
            "");
  EXPECT_EQ(GlobalType("r"), LUA_TNUMBER);
  EXPECT_EQ(Global("r"), 1);
  EXPECT_EQ(Global("x"), 5);
  EXPECT_EQ(GlobalType("bad"), LUA_TNIL);
  EXPECT_EQ(Global("n"), 0);
  EXPECT_EQ(Global("m"), 1);
  EXPECT_EQ(Global("z"), 2);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], u"[string \"x = \"]:1: unexpected symbol near '<eof>'");
  EXPECT_EQ(log.lines[1], u"[string \"local y; y()\"]:1: attempt to call local 'y' (a nil value)");
}

TEST_F(ScriptRunsTest, DoStringScriptRefusesPrecompiledChunks) {
  const std::string compiled = ReadFile(fs::path(GX_TEST_CHUNK_DIR) / "note_compiled.luac");
  for (const std::string& text : {compiled, Compiled32("note_compiled.luac"), std::string("\x1bLua junk")}) {
    lua_pushlstring(L(), text.data(), text.size());
    lua_setglobal(L(), "chunk");
    ASSERT_EQ(Run("n = count(GXGame.DoStringScript(chunk))"), "");
    EXPECT_EQ(Global("n"), 0);
  }
  EXPECT_EQ(Trace(), "");
  ASSERT_EQ(log.lines.size(), 3u);
  for (const auto& line : log.lines)
    EXPECT_EQ(line, u"DoStringScript: a precompiled chunk is refused; it takes Lua source text only");
}

TEST_F(ScriptRunsTest, DoFileScriptPrefersTheArchives) {
  WriteFile(dir / "Game" / "x.lua", "note('disk')");
  WriteFile(dir / "Game" / "only_disk.lua", "note('only disk')");
  WriteFile(dir / "Game" / "broken.lua", "note('disk copy of broken')");
  ASSERT_EQ(Run("a = GXGame.DoFileScript('Game\\\\x.lua') "
                "b = GXGame:DoFileScript('game\\\\ONLY_DISK.lua') "
                "c = count(GXGame.DoFileScript('Game\\\\none.lua')) "
                "d = GXGame.DoFileScript('Game\\\\broken.lua') "
                "e = count(GXGame.DoFileScript(42))"),
            "");
  EXPECT_EQ(Trace(), "archive;only disk;disk copy of broken;");
  EXPECT_EQ(GlobalType("a"), LUA_TBOOLEAN);
  EXPECT_EQ(GlobalType("b"), LUA_TBOOLEAN);
  EXPECT_EQ(Global("c"), 0);
  EXPECT_EQ(GlobalType("d"), LUA_TBOOLEAN);  // the archive's copy fails to compile: the disk's ran
  EXPECT_EQ(Global("e"), 0);
}

TEST_F(ScriptRunsTest, DoFileScriptReportsWhatFailed) {
  WriteFile(dir / "bad.lua", "local x; x()");
  ASSERT_EQ(Run("n = count(GXGame.DoFileScript('bad.lua'))"), "");
  EXPECT_EQ(Global("n"), 0);
  // A pipe under that name is not waited on.
  ASSERT_EQ(mkfifo((dir / "pipe.lua").c_str(), 0600), 0);
  ASSERT_EQ(Run("p = count(GXGame.DoFileScript('pipe.lua'))"), "");
  EXPECT_EQ(Global("p"), 0);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], u"bad.lua:1: attempt to call local 'x' (a nil value)");
  EXPECT_TRUE(log.lines[1].starts_with(u"pipe.lua: cannot open ")) << ToNarrow(log.lines[1]);
}

TEST_F(ScriptRunsTest, DoGXPScriptReadsOnlyTheArchives) {
  WriteFile(dir / "disk.lua", "note('disk')");
  ASSERT_EQ(Run("a = GXGame.DoGXPScript('P1.luac') b = count(GXGame.DoGXPScript('disk.lua')) "
                "c = count(GXGame.DoGXPScript('Bad\\\\Runtime.luac')) d = GXGame:DoGXPScript('Xc.LUAC') "
                "e = count(GXGame.DoGXPScript({}))"),
            "");
  EXPECT_EQ(Trace(), "p1;before;xc;");
  EXPECT_EQ(GlobalType("a"), LUA_TBOOLEAN);
  EXPECT_EQ(Global("b"), 0);
  EXPECT_EQ(Global("c"), 0);
  EXPECT_EQ(GlobalType("d"), LUA_TBOOLEAN);
  EXPECT_EQ(Global("e"), 0);
  SetCurrentArchiveReader(nullptr);
  ASSERT_EQ(Run("f = count(GXGame.DoGXPScript('P1.luac'))"), "");
  EXPECT_EQ(Global("f"), 0);
}

TEST_F(ScriptRunsTest, DoPacketScriptRunsListsAndReturnsNothing) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  WriteFile(dir / "plist.txt", "p2.lua\r\nnot_there.lua\n");
  WriteFile(dir / "p2.lua", "note('p2')");
  const std::string error =
      Run("a = count(GXGame.DoPacketScript('Packets\\\\list.ll')) "
          "b = count(GXGame.DoPacketScript('plist.txt')) "
          "c = count(GXGame.DoPacketScript('nothing.txt')) "
          "d = count(GXGame.DoPacketScript(nil))");
  fs::current_path(before);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Trace(), "p1;p2;");
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(Global(name), 0) << name;
}

}  // namespace
