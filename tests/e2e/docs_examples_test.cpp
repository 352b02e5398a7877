// The examples of docs/ as the reader finds them: every Lua block of the
// guides compiles with the client's Lua 5.1, and the development guide's
// rules file and hall script, taken from the guide as they stand, run in
// the installed demo against gxdevserver. A wrong example fails here.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_support.h"
#include "platform/codepage.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct DocBlock {
  std::string file;
  int line = 0;  // of the opening fence
  std::string text;
};

fs::path DocsFolder() {
  const char* source = std::getenv("GX_TEST_SOURCE_DIR");
  return fs::path(source ? source : ".") / "docs";
}

// The ```lua blocks of a Markdown file, indented ones (inside a list item)
// with their indentation removed.
std::vector<DocBlock> LuaBlocks(const std::string& name) {
  std::ifstream in(DocsFolder() / name);
  std::vector<DocBlock> blocks;
  std::string line;
  int number = 0;
  DocBlock* open = nullptr;
  std::size_t indent = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::size_t start = line.find_first_not_of(' ');
    const std::string_view trimmed =
        start == std::string::npos ? std::string_view() : std::string_view(line).substr(start);
    if (!open && trimmed == "```lua") {
      blocks.push_back({name, number, {}});
      open = &blocks.back();
      indent = start;
    } else if (open && trimmed == "```") {
      open = nullptr;
    } else if (open) {
      open->text += (line.size() >= indent ? line.substr(indent) : std::string()) + "\n";
    }
  }
  return blocks;
}

// The one block of `name` whose first line starts with `head`.
std::string Block(const std::string& name, const std::string& head) {
  std::string found;
  int count = 0;
  for (const DocBlock& b : LuaBlocks(name)) {
    if (b.text.starts_with(head)) {
      found = b.text;
      ++count;
    }
  }
  EXPECT_EQ(count, 1) << name << ": blocks starting with " << head;
  return found;
}

TEST(DocsExamples, EveryLuaBlockCompiles) {
  for (const char* name : {"developing.md", "scripting.md"}) {
    const std::vector<DocBlock> blocks = LuaBlocks(name);
    EXPECT_GE(blocks.size(), 4u) << name;
    for (const DocBlock& b : blocks) {
      lua_State* L = luaL_newstate();
      // In the code page the client reads, as development mode converts it.
      const std::string ansi = platform::Utf8ToAnsi(b.text);
      const std::string chunk = "@" + b.file + ":" + std::to_string(b.line);
      EXPECT_EQ(luaL_loadbuffer(L, ansi.data(), ansi.size(), chunk.c_str()), 0)
          << platform::AnsiToUtf8(lua_tostring(L, -1)) << "\n"
          << b.text;
      lua_close(L);
    }
  }
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(DocsExamples, TheGuidesRulesAndHallScriptTalkThroughTheDevelopmentPlatform) {
  const std::string rules = Block("developing.md", "-- rules.lua");
  const std::string custom = Block("developing.md", "-- Custom.lua");
  ASSERT_FALSE(rules.empty());
  ASSERT_FALSE(custom.empty());

  DemoFolder demo;
  const fs::path rulesFile = demo.Path() / "platform" / "rules.lua";
  Write(rulesFile, rules);
  Platform platform(demo.Path(), {"--rules", rulesFile.string()});
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 10);
  demo.SetAutoLogin("demo", "demo123");
  // The demo's list and the guide's script after it, as the guide says.
  Write(demo.Path() / "dev" / "Hall" / "Script" / "GameWnd.ll",
        "Hall\\Script\\Version.lua\r\nHall\\Script\\Util.lua\r\nHall\\Script\\Net.lua\r\nHall\\Script\\Rooms.lua\r\n"
        "Hall\\Script\\Chat.lua\r\nHall\\Script\\Effects.lua\r\nHall\\Script\\Clock.lua\r\n"
        "Hall\\Script\\GameLink.lua\r\nHall\\Script\\HallWnd.lua\r\nHall\\Script\\Custom.lua\r\n");
  Write(demo.Path() / "dev" / "Hall" / "Script" / "Custom.lua", custom);

  Process client = demo.StartClient({}, {{"GX_DEV", "1"}});
  ASSERT_TRUE(WaitFor([&] { return ReadFile(demo.EngineLog()).find("hall: quit") != std::string::npos; }, 120s))
      << ReadFile(demo.ClientLog());
  EXPECT_EQ(client.Wait(60s), 0);
  const std::string log = ReadFile(demo.EngineLog());
  // The number, the text and the field after it: the text read as it was written.
  EXPECT_NE(log.find("hall: reply 42 你好，作者 7"), std::string::npos) << log;
  EXPECT_EQ(log.find("[3]"), std::string::npos) << "no script error\n" << log;
  EXPECT_GE(FindLine(platform.Record(), "event conn=rules log asked by 1001"), 0);
}

}  // namespace
}  // namespace e2e
