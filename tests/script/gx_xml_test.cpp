// GXXml.XML2LuaTable: keys, values, limits and refused input.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codepage.h"
#include "script/gx_xml.h"
#include "support/lua_state.h"

namespace {

using testsupport::LuaState;

// The table at `index` as text with sorted keys: {a="1",b={c=""},[2]="x"}.
std::string Dump(lua_State* L, int index) {
  // A negative index counts from the top and would point elsewhere once the loop pushes keys, so
  // it is made absolute first: -1 with two values on the stack becomes 2.
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  if (lua_type(L, index) != LUA_TTABLE) {
    if (lua_type(L, index) == LUA_TSTRING) return "\"" + std::string(lua_tostring(L, index)) + "\"";
    return lua_typename(L, lua_type(L, index));
  }
  std::vector<std::pair<std::string, std::string>> items;
  // lua_next takes the previous key from the stack and nil starts the walk. After the last pair it
  // pushes nothing, so the stack ends as it began.
  lua_pushnil(L);
  while (lua_next(L, index)) {
    // The key's type is tested before its text is taken: lua_tostring turns a number key into a
    // string in place, and lua_next would then lose its position.
    std::string key = lua_type(L, -2) == LUA_TNUMBER ? "[" + std::to_string(lua_tointeger(L, -2)) + "]"
                                                     : std::string(lua_tostring(L, -2));
    items.emplace_back(key, Dump(L, -1));
    // Removes the value but leaves the key, which the next lua_next call needs.
    lua_pop(L, 1);
  }
  // Lua gives table keys in no fixed order. Sorting is by text, so "[-3]" comes before "[0]", "["
  // before letters, and "[10]" would come before "[2]".
  std::sort(items.begin(), items.end());
  std::string out = "{";
  for (const auto& [k, v] : items) out += (out.size() > 1 ? "," : "") + k + "=" + v;
  return out + "}";
}

// Calls XML2LuaTable(xml) and dumps the result; the stack must grow by one.
std::string Convert(std::string_view xml) {
  LuaState L;
  lua_pushlstring(L, xml.data(), xml.size());
  // Called directly as a C++ function, not through lua_call, so the argument stays at index 1 and
  // the result makes the stack two high.
  EXPECT_EQ(GXXml_XML2LuaTable(L), 1);
  EXPECT_EQ(lua_gettop(L), 2);
  return Dump(L, -1);
}

// Puts depth elements named n inside the root, around the innermost text: depth 1 gives
// <root><n>v</n></root>.
std::string Nested(int depth, const char* innermost = "v") {
  std::string xml = "<root>";
  for (int k = 0; k < depth; ++k) xml += "<n>";
  xml += innermost;
  for (int k = 0; k < depth; ++k) xml += "</n>";
  return xml + "</root>";
}

// The first child decides what an element becomes. Text first makes it a string and drops what
// follows; an element, comment or CDATA section first makes it a table, in which later text shows
// up only as an empty #text. An element without children is an empty string, but an empty root is
// an empty table.
TEST(GXXml, KeysAndValues) {
  struct Case {
    const char* what;
    const char* xml;
    const char* table;
  } cases[] = {
      {"texts by name, numbers stay text", "<r><a>1</a><b>text</b></r>", "{a=\"1\",b=\"text\"}"},
      {"attribute i gives integer keys", "<r><item i=\"1\">x</item><item i=\"2\">y</item></r>",
       "{[1]=\"x\",[2]=\"y\"}"},
      {"same name: the later wins", "<r><a>1</a><a>2</a></r>", "{a=\"2\"}"},
      {"nested table and empty element", "<r><n><c>v</c></n><e/></r>", "{e=\"\",n={c=\"v\"}}"},
      {"only the first text", "<r><m>first<c>x</c>later</m></r>", "{m=\"first\"}"},
      {"element first: later text under #text", "<r><m><c>x</c>later</m></r>", "{m={#text=\"\",c=\"x\"}}"},
      {"root's own name, attributes and text unused", "<top a=\"1\">t<x>y</x></top>", "{#text=\"\",x=\"y\"}"},
      {"whitespace between elements dropped", "<r>\n  <a> 1 </a>\n  <b>\n  </b>\n</r>", "{a=\" 1 \",b=\"\"}"},
      {"comments and CDATA by their DOM names", "<r><!-- c --><d><![CDATA[raw]]></d></r>",
       "{#comment=\"\",d={#cdata-section=\"\"}}"},
      {"processing instruction by its target", "<r><?target data?></r>", "{target=\"\"}"},
      {"i read like atoi", "<r><a i=\" -3x\">m</a><b i=\"+7\">p</b><c i=\"z\">q</c></r>",
       "{[-3]=\"m\",[0]=\"q\",[7]=\"p\"}"},
      {"attributes without i: keyed by name", "<r><a x=\"1\">v</a></r>", "{a=\"v\"}"},
      {"entities decoded", "<r><a>&lt;&amp;&gt;</a></r>", "{a=\"<&>\"}"},
      {"empty root", "<r/>", "{}"},
      {"declaration ignored", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>b</a></r>", "{a=\"b\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.xml), c.table) << c.what;
}

TEST(GXXml, TextStaysInTheAnsiCodePage) {
  const std::string chinese = platform::Utf8ToAnsi("中文");
  // Holds only if the ANSI code page is a double-byte Chinese one; under another page the check
  // below would say nothing, so the test stops here.
  ASSERT_EQ(chinese.size(), 4u);  // two double-byte characters
  EXPECT_EQ(Convert("<r><" + chinese + ">" + chinese + "</" + chinese + "></r>"),
            "{" + chinese + "=\"" + chinese + "\"}");
}

TEST(GXXml, RefusedTextTracesAndGivesAnEmptyTable) {
  const std::pair<const char*, bool> cases[] = {
      {"<r><a></r>", true},  // not well formed
      {"plain text", true},  // no document element
      {"<!-- only -->", true},
  };
  for (const auto& [xml, traced] : cases) {
    // Standard error is captured around the single call, so the message found below belongs to
    // this input. It must quote the refused text in full.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(xml), "{}") << xml;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("有异常的XML:") + xml + "！"), std::string::npos) << err;
  }
}

TEST(GXXml, NestingBeyond128LevelsIsRefused) {
  // Root's children are level 1; 128 nested elements fill 128 levels.
  EXPECT_EQ(Convert(Nested(3)), "{n={n={n=\"v\"}}}");
  std::string expected = "\"v\"";
  // Builds the expected text from the inside out, one table around the last, 128 times.
  for (int k = 0; k < 128; ++k) expected = "{n=" + expected + "}";
  EXPECT_EQ(Convert(Nested(128)), expected);
  // 129 is the first depth refused and 130 the one after it; 100000 shows that input far beyond
  // the limit also ends in an empty table and a trace.
  for (int depth : {130, 129, 100000}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(Nested(depth)), "{}") << depth;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("有异常的XML:"), std::string::npos);
  }
}

TEST(GXXml, ChecksTheLastArgumentAndConvertsTheFirst) {
  LuaState L;
  RegisterGXXml(L);
  // Registering must leave nothing on the stack, or the indexes used by later calls would shift.
  EXPECT_EQ(lua_gettop(L), 0);
  // With a colon, GXXml itself becomes the first argument and the text the second: the last
  // argument passes the check, but the first is no XML text, so b is empty. In e any non-empty
  // last argument will do and the first is converted; in f the empty last argument refuses a good
  // first one.
  ASSERT_EQ(L.Run("a = GXXml.XML2LuaTable('<r><k>v</k></r>') "
                  "b = GXXml:XML2LuaTable('<r><k>v</k></r>') "
                  "c = GXXml.XML2LuaTable('') d = GXXml.XML2LuaTable() "
                  "e = GXXml.XML2LuaTable('<r><k>first</k></r>', 'x') "
                  "f = GXXml.XML2LuaTable('<r><k>v</k></r>', '') "
                  "g = GXXml.XML2LuaTable(5)"),
            "");
  const std::pair<const char*, const char*> cases[] = {
      {"a", "{k=\"v\"}"}, {"b", "{}"}, {"c", "{}"}, {"d", "{}"}, {"e", "{k=\"first\"}"}, {"f", "{}"}, {"g", "{}"},
  };
  testing::internal::CaptureStderr();
  for (const auto& [name, table] : cases) {
    lua_getglobal(L, name);
    EXPECT_EQ(Dump(L, -1), table) << name;
    lua_pop(L, 1);
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
