// gxluadefs as the build runs it: every function and value the client
// registers has a description and every description a registered name, and
// what it writes is a definitions file the language server (and Lua) reads.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <regex>

#include "support/files.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;

// The tool with `args`; standard error joins standard output.
testsupport::ToolResult Luadefs(const std::string& args) { return testsupport::RunTool(GX_LUADEFS, args); }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(Luadefs, TheDescriptionsMatchWhatTheClientRegisters) {
  const testsupport::ToolResult r = Luadefs("--check " + Quote(GX_LUADEFS_API));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("hall_api.txt:"), std::string::npos) << r.out;
}

// A function added without its line, a line left after its function went,
// a line that does not parse: each refused with what to mend.
TEST(Luadefs, AMissingOrStrayDescriptionIsRefused) {
  const std::string api = ReadFile(GX_LUADEFS_API);
  struct Case {
    std::string from, to, says;
  };
  const std::vector<Case> cases = {
      {"function GXGame.GetMD5(text: string): string | MD5 of the text's bytes, 32 lower-case hex digits\n", "",
       "GXGame.GetMD5: a registered function without a line"},
      {"value GXSocket.SOCKET_PIC: integer | the picture connection\n", "",
       "GXSocket.SOCKET_PIC: a registered value without a line"},
      {"table GXXml | XML to script tables.\n", "", "GXXml: a registered table without a table line"},
      {"table GXXml |", "function GXXml.Parse(xml: string): table | gone\ntable GXXml |",
       "GXXml.Parse names no function the client registers"},
      {"table GXXml |", "table GXNothing | none\ntable GXXml |", "GXNothing is no table the client registers"},
      {"table GXXml |", "function GXXml.(x) | bad\ntable GXXml |", "not a table, function, value or callback line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto at = api.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    TempFolder dir;
    testsupport::WriteFile(dir / "api.txt", std::string(api).replace(at, c.from.size(), c.to));
    const testsupport::ToolResult r = Luadefs("--check " + Quote(dir / "api.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Nothing is written from descriptions that do not match.
    EXPECT_EQ(Luadefs(Quote(dir / "api.txt") + " " + Quote(dir / "out")).status, 1);
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(Luadefs, WritesDefinitionsAndASettingsFileForTheContentFolder) {
  TempFolder dir;
  const testsupport::ToolResult r = Luadefs(Quote(GX_LUADEFS_API) + " " + Quote(dir / "dev"));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string meta = ReadFile(dir / "dev" / "definitions" / "hall_api.lua");
  EXPECT_TRUE(meta.starts_with("---@meta\n"));
  for (const char* expected : {
           "---@class GXSocket\nGXSocket = {}\n",
           "---@param type integer\n---@param size integer\n---@param schema table[]\n---@return boolean\n"
           "function GXSocket.SendHall(type, size, schema) end\n",
           "---@type integer\nGXSocket.SOCKET_PIC = 7\n",  // the value the client registers
           "---@type integer\nGXPacket.WCHAR = 8\n",
           "---@return integer width\n---@return integer height\nfunction Spritekern.GetScreenSize() end\n",
           "---@return boolean\nfunction l_GameWnd:lf_PacketMessage(type, packet) end\n",
       })
    EXPECT_NE(meta.find(expected), std::string::npos) << expected;
  // Every function line has its one line of description above it.
  const std::regex undocumented("\n\n(---@|function )");
  EXPECT_FALSE(std::regex_search(meta, undocumented));
  // Lua reads it, and it defines every table.
  lua_State* L = luaL_newstate();
  ASSERT_EQ(luaL_loadbuffer(L, meta.data(), meta.size(), "hall_api.lua"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  for (const char* table :
       {"GXGame", "Spritekern", "GXXml", "GXSocket", "GXPacket", "SHMusic", "SHParticle", "GXGeometry", "l_GameWnd"}) {
    lua_getglobal(L, table);
    EXPECT_TRUE(lua_istable(L, -1)) << table;
    lua_pop(L, 1);
  }
  lua_close(L);
  const std::string luarc = ReadFile(dir / "dev" / ".luarc.json");
  EXPECT_NE(luarc.find("\"runtime.version\": \"Lua 5.1\""), std::string::npos) << luarc;
  EXPECT_NE(luarc.find("\"basic\": \"disable\""), std::string::npos) << "the hall state has no pairs, print ...";
  EXPECT_NE(luarc.find("\"workspace.library\": [\"definitions\"]"), std::string::npos) << luarc;
}

}  // namespace
