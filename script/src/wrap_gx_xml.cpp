// GXXml: the one function XML2LuaTable.
#include "script/gx_xml.h"

#include "script/script_args.h"

// The last argument must be a non-empty string; the first is converted, so
// GXXml:XML2LuaTable(text) (the table first) gives an empty table.
int GXXml_XML2LuaTable(lua_State* L) {
  ScriptArgs last(L, 1);
  if (!last.IsString(1) || last.TextView(1).empty() || !lua_isstring(L, 1)) {
    lua_newtable(L);
    return 1;
  }
  std::size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  PushXmlTable(L, std::string_view(text, length));
  return 1;
}

namespace {
const luaL_Reg kGXXmlFunctions[] = {
    {"XML2LuaTable", GXXml_XML2LuaTable},
    {nullptr, nullptr},
};
}  // namespace

void RegisterGXXml(lua_State* L) {
  luaL_register(L, "GXXml", kGXXmlFunctions);
  lua_pop(L, 1);
}
