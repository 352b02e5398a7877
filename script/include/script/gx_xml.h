// XML text to nested Lua tables (GXXml.XML2LuaTable).
//
// The result describes the root element's children in document order: the
// key of a node is the integer value of its attribute "i" when it has
// attributes (its name when "i" is missing), else its name; the value is ""
// for a node without children, the text of its first child when that is
// text, else a table of its children by the same rules. A later sibling with
// the same key replaces an earlier one. Nesting is followed 128 levels deep.
#pragma once
extern "C" {
#include <lua.h>
}
#include <string_view>

inline constexpr int kXmlMaxLevels = 128;

// Pushes the table for `xml` (narrow ANSI text). Unparsable text, a document
// without an element or nesting past the limit push an empty table, write
// "有异常的XML:<text>！" to the debug output and return false.
bool PushXmlTable(lua_State* L, std::string_view xml);

// GXXml.XML2LuaTable (xml): checks that the last argument is a non-empty
// string, then converts the first.
int GXXml_XML2LuaTable(lua_State* L);
// Creates the global table GXXml.
void RegisterGXXml(lua_State* L);
