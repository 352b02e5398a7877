// The gxp tool as its users run it: a separate process on real folders.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <cstdio>

#include "common/text.h"
#include "resources/gxp_file_loader.h"
#include "support/lua_chunks.h"
#include "script/chunk_loader.h"
#include "support/tool_run.h"
#include "test_support.h"

namespace {

using Result = testsupport::ToolResult;

// Runs gxp with `args` (already quoted); standard error joins standard output.
Result Gxp(const std::string& args) { return testsupport::RunTool(GX_GXP_TOOL, args); }

// Single quotes keep spaces and backslashes as they are on the command line. The path must not
// contain a single quote itself.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(GxpTool, PacksFoldersTheLoaderReads) {
  TempFolder dir;
  WriteFile(dir / "src" / "Hall" / "Script" / "GameWnd.ll", "Hall\\Script\\Main.lua\r\n");
  WriteFile(dir / "src" / "Login.luac", "skin");
  WriteFile(dir / "src" / "empty.txt", "");
  const fs::path archive = dir / "out.gxp";
  const Result pack = Gxp("pack " + Quote(archive) + " " + Quote(dir / "src"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  // The names file sits beside the archive, with ".names" added to its full name. Folders are
  // joined with backslashes, and capitals sort before small letters, which puts empty.txt last.
  EXPECT_EQ(ReadFile(dir / "out.gxp.names"), "Hall\\Script\\GameWnd.ll\nLogin.luac\nempty.txt\n");

  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(ToWide(archive.string())));
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.ReadEntry("hall\\script\\gamewnd.LL", &bytes, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "Hall\\Script\\Main.lua\r\n");

  const Result list = Gxp("list " + Quote(archive));
  EXPECT_EQ(list.status, 0);
  // A list line starts with the hash in hexadecimal and the size padded on the left: here the hash
  // of Login.luac and the four bytes of "skin".
  EXPECT_NE(list.out.find("3B14AFEF          4"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Hall\\Script\\GameWnd.ll"), std::string::npos) << list.out;

  // Without the file beside the archive, names can come only from the one given on the command
  // line. It ends its line with CR LF and spells the name in small letters, and must still match
  // by hash.
  fs::remove(dir / "out.gxp.names");
  WriteFile(dir / "names.txt", "login.luac\r\n");
  const Result named = Gxp("list " + Quote(archive) + " " + Quote(dir / "names.txt"));
  EXPECT_NE(named.out.find("login.luac"), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("?"), std::string::npos) << named.out;  // the others are unknown

  const Result cat = Gxp("cat " + Quote(archive) + " 'LOGIN.LUAC'");
  EXPECT_EQ(cat.status, 0);
  // Exact equality also shows that cat adds no newline or other text to the entry's bytes.
  EXPECT_EQ(cat.out, "skin");
}

TEST(GxpTool, HashesNames) {
  // The quoted empty argument must be hashed as an empty name, not dropped, so the third output
  // line ends right after the two spaces.
  const Result r = Gxp("hash abc Login.luac ''");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "10E668B5  abc\n3B14AFEF  Login.luac\n514FF88F  \n");
}

TEST(GxpTool, ExplainsBadInput) {
  TempFolder dir;
  WriteFile(dir / "bad.gxp", "PXG");
  // This file is 60 bytes long: a header and one of the four declared records. The data of "a"
  // would start at 48 + 48 = 96, past the end. The archive still opens, so list can report the
  // counts and cat can tell a missing name from an entry without data.
  WriteFile(dir / "cut.gxp", RawArchive(4, 48, {{NameHash("a"), 1, 0}}, ""));
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"pack " + Quote(dir / "x.gxp") + " " + Quote(dir / "nowhere"), 1, "no such folder"},
      {"list " + Quote(dir / "bad.gxp"), 1, "damaged archive"},
      {"cat " + Quote(dir / "missing.gxp") + " a", 1, "no such file"},
      {"list " + Quote(dir / "cut.gxp"), 1, "directory cut short: 4 records declared, 1 present"},
      {"cat " + Quote(dir / "cut.gxp") + " a", 1, "lies outside the file"},
      {"cat " + Quote(dir / "cut.gxp") + " b", 1, "no entry b"},
      {"frobnicate", 2, "usage: gxp"},
      {"", 2, "usage: gxp"},
      {"--help", 0, "gxp pack ARCHIVE DIR"},
      {"--help", 0, "Exit status: 0 done, 1 failed, 2 bad usage."},
      {"check " + Quote(dir / "bad.gxp"), 1, "damaged archive"},
      {"check", 2, "usage: gxp"},
      {"pack --from-utf8 " + Quote(dir / "x.gxp"), 2, "usage: gxp"},
  };
  // Both the status and a piece of the message are checked, since several different failures share
  // status 1.
  for (const auto& c : cases) {
    const Result r = Gxp(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(GxpTool, RefusesNamesThatCollide) {
  TempFolder dir;
  // The two files can exist side by side only where the file system tells letter case apart.
  WriteFile(dir / "src" / "A.lua", "1");
  WriteFile(dir / "src" / "a.lua", "2");
  const Result r = Gxp("pack " + Quote(dir / "x.gxp") + " " + Quote(dir / "src"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("same hash"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(GxpTool, CheckNamesEachBrokenEntryWithItsLine) {
  TempFolder dir;
  WriteFile(dir / "src" / "Hall" / "Script" / "Good.luac", "x = 1\n");
  WriteFile(dir / "src" / "Hall" / "Script" / "Bad.luac", "x = 1\n\nfunction f(\n");
  WriteFile(dir / "src" / "Hall" / "Script" / "Worse.lua", "if then\n");
  // This text would fail to parse as Lua; its absence from the report shows that entries not named
  // as scripts are left alone.
  WriteFile(dir / "src" / "Hall" / "Image" / "x.png", "not lua at all (");
  const fs::path archive = dir / "a.gxp";
  ASSERT_EQ(Gxp("pack " + Quote(archive) + " " + Quote(dir / "src")).status, 0);

  // The archive and the folder it was packed from must give the same report. For the archive, the
  // names come from the file that pack wrote beside it.
  for (const fs::path& target : {archive, dir / "src"}) {
    const Result check = Gxp("check " + Quote(target));
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find("Hall\\Script\\Bad.luac:4: <name> or '...' expected near '<eof>'\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Hall\\Script\\Worse.lua:1: unexpected symbol near 'then'\n"), std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find("Good.luac:"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("x.png"), std::string::npos) << check.out;
  }
  // Without names, only precompiled entries can be told apart; a sound archive checks clean.
  fs::remove(dir / "a.gxp.names");
  // This is the archive that failed above. Its broken sources are still inside but can no longer
  // be recognised as scripts, so the status is 0 and the message about the names file is the only
  // hint.
  const Result blind = Gxp("check " + Quote(archive));
  EXPECT_EQ(blind.status, 0) << blind.out;
  EXPECT_NE(blind.out.find("no names file"), std::string::npos) << blind.out;

  WriteFile(dir / "ok" / "A.luac", "a = 1");
  EXPECT_EQ(Gxp("check " + Quote(dir / "ok")).status, 0);
  EXPECT_EQ(Gxp("check " + Quote(dir / "missing.gxp")).status, 1);
}

TEST(GxpTool, CheckRefusesADamagedPrecompiledChunk) {
  TempFolder dir;
  std::string chunk = ReadFile(fs::path(GX_TEST_CHUNK_DIR) / "sample.luac");
  // Keeping the first half leaves the start of the chunk intact, so the entry is still recognised
  // as precompiled and fails only when its body ends early.
  chunk.resize(chunk.size() / 2);
  WriteFile(dir / "src" / "Cut.luac", chunk);
  const Result check = Gxp("check " + Quote(dir / "src"));
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("Cut.luac: "), std::string::npos) << check.out;
}

// Code that Lua's own check lets through, packed as the login archive holds
// its scripts.
TEST(GxpTool, CheckRefusesCraftedCode) {
  TempFolder dir;
  // This chunk carries the source name "@Login", yet the report expected below begins with the
  // entry's name, Login.luac, which is what leads back to the file to mend.
  const auto loadBool = testsupport::luachunk::ChunkOf(testsupport::luachunk::LoadBoolPastTheEnd(), "@Login");
  const auto forLoop = testsupport::luachunk::ChunkOf(testsupport::luachunk::ForLoopWithoutPrep());
  WriteFile(dir / "src" / "Login.luac", std::string(loadBool.begin(), loadBool.end()));
  WriteFile(dir / "src" / "Hall" / "Script" / "Loop.luac", std::string(forLoop.begin(), forLoop.end()));
  WriteFile(dir / "src" / "Good.luac", "x = 1\n");
  const fs::path archive = dir / "login.gxp";
  ASSERT_EQ(Gxp("pack " + Quote(archive) + " " + Quote(dir / "src")).status, 0);
  for (const fs::path& target : {archive, dir / "src"}) {
    const Result check = Gxp("check " + Quote(target));
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find("Login.luac: bad code (instruction 1 of the main function, LOADBOOL: "), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Hall\\Script\\Loop.luac: bad code (instruction 6 of the main function, FORLOOP: "),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find("Good.luac"), std::string::npos) << check.out;
  }
}

// A list line that names Main.lua looks up Main.luac, so a source packed as Main.lua would not be
// found that way, and pack says so. Both.lua gives no warning because Both.luac is packed beside
// it.
TEST(GxpTool, PackWarnsOfSourcesUnderTheirSourceNameAndConvertsUtf8) {
  TempFolder dir;
  const std::string utf8 = "TEXT = '\xE4\xBD\xA0\xE5\xA5\xBD'\n";  // 你好
  WriteFile(dir / "src" / "Hall" / "Script" / "Main.lua", utf8);
  WriteFile(dir / "src" / "Hall" / "Script" / "Both.lua", "b = 1");
  WriteFile(dir / "src" / "Hall" / "Script" / "Both.luac", "b = 1");
  WriteFile(dir / "src" / "Hall" / "Image" / "u.txt", utf8);
  const fs::path plain = dir / "plain.gxp", converted = dir / "converted.gxp";
  const Result pack = Gxp("pack " + Quote(plain) + " " + Quote(dir / "src"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  EXPECT_NE(pack.out.find("warning: Hall\\Script\\Main.lua is packed under its source name; a list line naming it "
                          "looks up \"Hall\\Script\\Main.luac\""),
            std::string::npos)
      << pack.out;
  EXPECT_EQ(pack.out.find("Both.lua is"), std::string::npos) << pack.out;
  // Without --from-utf8 the source is stored byte for byte.
  EXPECT_EQ(Gxp("cat " + Quote(plain) + " 'Hall\\Script\\Main.lua'").out, utf8);

  ASSERT_EQ(Gxp("pack --from-utf8 " + Quote(converted) + " " + Quote(dir / "src")).status, 0);
  // The two characters shrink from six bytes of UTF-8 to four bytes of CP936, while the rest of
  // the line stays the same.
  EXPECT_EQ(Gxp("cat " + Quote(converted) + " 'Hall\\Script\\Main.lua'").out, "TEXT = '\xC4\xE3\xBA\xC3'\n");
  EXPECT_EQ(Gxp("cat " + Quote(converted) + " 'Hall\\Image\\u.txt'").out, utf8);  // not a script
  // A character CP936 lacks is an error, not a silent '?': each one named
  // by line and column, the file's Chinese otherwise fine.
  WriteFile(dir / "src" / "Hall" / "Script" / "Emoji.lua",
            "t = '\xE4\xBD\xA0'\ne = '\xF0\x9F\x98\x80'\n  s = 'a\xC2\xA0"
            "b'\n");
  const Result refused = Gxp("pack --from-utf8 " + Quote(dir / "x.gxp") + " " + Quote(dir / "src"));
  EXPECT_EQ(refused.status, 1);
  // Lines and columns count from 1. In "e = '" the quote is column 5, so the character after it is
  // column 6; on the third line two spaces, "s = '" and "a" fill columns 1 to 8, which puts U+00A0
  // at 9.
  EXPECT_NE(refused.out.find("Hall\\Script\\Emoji.lua:2:6: U+1F600 not in CP936\n"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("Hall\\Script\\Emoji.lua:3:9: U+00A0 not in CP936\n"), std::string::npos) << refused.out;
  // A refused pack must not leave an archive behind that could be mistaken for a good one.
  EXPECT_FALSE(fs::exists(dir / "x.gxp"));
}

}  // namespace

namespace {

// --compile: what the client loads from the archive runs, names its lines,
// and has the converted text.
TEST(GxpTool, PackCompilesSourcesUnderTheNameAListLooksUp) {
  TempFolder dir;
  WriteFile(dir / "src" / "Hall" / "Script" / "Main.lua",
            "TEXT = '\xE4\xBD\xA0\xE5\xA5\xBD'\n\nfunction fail() local x; x() end\n");
  WriteFile(dir / "src" / "Hall" / "Script" / "GameWnd.ll", "Hall\\Script\\Main.lua\r\n");
  const fs::path archive = dir / "c.gxp";
  const Result pack = Gxp("pack --compile --from-utf8 " + Quote(archive) + " " + Quote(dir / "src"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  EXPECT_EQ(pack.out.find("warning"), std::string::npos) << pack.out;
  // Compiling renames Main.lua to Main.luac, the name that the line in GameWnd.ll leads to, which
  // is also why no warning is printed. The list file keeps its name.
  EXPECT_EQ(ReadFile(dir / "c.gxp.names"), "Hall\\Script\\GameWnd.ll\nHall\\Script\\Main.luac\n");
  EXPECT_EQ(Gxp("check " + Quote(archive)).status, 0);

  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(ToWide(archive.string())));
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.ReadEntry("Hall\\Script\\Main.luac", &bytes, &size));
  // A Lua 5.1 chunk starts with a 12-byte header, so this check must come before the reads of the
  // signature and of byte 8 below.
  ASSERT_GT(size, 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "\x1BLua");
  EXPECT_EQ(bytes[8], 4) << "the original platform's 4-byte size_t";
  LuaState L;
  ASSERT_EQ(LoadChunk(L, bytes, size, "@Hall\\Script\\Main.luac"), 0) << lua_tostring(L, -1);
  // Running the chunk is what defines TEXT and fail; loading it only leaves a function on the
  // stack.
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_EQ(L.GlobalText("TEXT"), "\xC4\xE3\xBA\xC3");
  lua_getglobal(L, "fail");
  // The expected message needs the line number and the name of the local variable, so it also
  // shows that compiling keeps the debug information.
  ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
  // As with luac5.1, the chunk names the source it was compiled from.
  EXPECT_STREQ(lua_tostring(L, -1), "Hall\\Script\\Main.lua:3: attempt to call local 'x' (a nil value)");

  WriteFile(dir / "src" / "Hall" / "Script" / "Bad.lua", "x = = 1");
  const Result bad = Gxp("pack --compile " + Quote(dir / "d.gxp") + " " + Quote(dir / "src"));
  // One source that does not compile fails the whole pack, although Main.lua beside it is sound.
  // The error names the .lua source, not the .luac entry it would have become.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("Hall\\Script\\Bad.lua:1: unexpected symbol near '='"), std::string::npos) << bad.out;
}

}  // namespace
