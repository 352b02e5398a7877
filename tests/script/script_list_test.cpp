// List splitting, the ".luac" rewrite and list files on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "script/script_list.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;

using Lines = std::vector<std::string>;

TEST(ScriptList, SplitsAtCarriageReturns) {
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  } cases[] = {
      {"CR-LF", "a.lua\r\nb.lua\r\n", {"a.lua", "b.lua"}},
      {"last line unterminated", "a.lua\r\nb.lua", {"a.lua", "b.lua"}},
      {"bare LF is one line", "a.lua\nb.lua\n", {"a.luab.lua"}},
      {"bare CR", "a\rb\r", {"a", "b"}},
      {"empty lines dropped", "\r\n\r\na\r\n\r\n", {"a"}},
      {"LF inside a line removed", "x\ny\rz", {"xy", "z"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitListText(c.text), c.lines) << c.what;
}

TEST(ScriptList, CutsLinesTo259Bytes) {
  const std::string longLine(300, 'n');
  const Lines lines = SplitListText(longLine + "\r\nnext");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(259, 'n'));
  EXPECT_EQ(lines[1], "next");
  // The CR of a 259-byte line falls outside the copy; the line still ends there.
  EXPECT_EQ(SplitListText(std::string(259, 'a') + "\r\nb"), (Lines{std::string(259, 'a'), "b"}));
}

TEST(ScriptList, RewritesTheFirstLuaToLuac) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hall\\Script\\Main.lua", "Hall\\Script\\Main.luac"},
      {"Hall\\Script\\Main.luac", "Hall\\Script\\Mainc.luac"},
      {"a.lua.lua", "a.lua.luac"},
      {"x.luabak", "xbak.luac"},
      {"lists\\nested.ll", "lists\\nested.ll"},
      {"UPPER.LUA", "UPPER.LUA"},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(CompiledName(line), name) << line;
}

TEST(ScriptList, ReadsListFilesLikeTextMode) {
  TempFolder dir;
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  } cases[] = {
      {"LF", "a.lua\nb.lua\n", {"a.lua", "b.lua"}},
      {"CR-LF", "a.lua\r\nb.lua", {"a.lua", "b.lua"}},
      {"empty lines", "\n\na.lua\n\n", {"a.lua"}},
      {"pieces of 259 bytes", std::string(300, 'p') + "\nq", {std::string(259, 'p'), std::string(41, 'p'), "q"}},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "list.txt", c.text);
    auto lines = ReadListFile(dir / "list.txt");
    ASSERT_TRUE(lines) << c.what;
    EXPECT_EQ(*lines, c.lines) << c.what;
  }
  EXPECT_FALSE(ReadListFile(dir / "missing.txt"));
  EXPECT_FALSE(ReadListFile(dir.Path()));
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  EXPECT_FALSE(ReadListFile(dir / "pipe.txt")) << "a pipe is not read (it would wait for a writer)";
}

}  // namespace
