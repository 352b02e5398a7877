#include "script/schema.h"

#include <string>

#include "script/script_args.h"
#include "script/script_fields.h"

namespace {
// Pushes t[key] without metamethods, so a strange table cannot raise an error.
void RawField(lua_State* L, int table, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, table);
}
}  // namespace

bool BuildFromSchema(CGXPacket& packet, lua_State* L) {
  ScriptArgs args(L, 3);  // (type, size, schema)
  if (!args.IsTable(3)) return false;
  lua_Integer size = args.Integer(2);
  if (size < 0 || size > lua_Integer(CByteBuffer::kMaxSize)) return false;
  int schema = args.Index(3);

  packet.type = static_cast<std::uint32_t>(args.Integer(1));
  packet.data.assign(static_cast<std::size_t>(size), 0);
  packet.readPos = 0;
  packet.writePos = static_cast<std::uint32_t>(size);

  int count = static_cast<int>(lua_objlen(L, schema));
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, schema, i);
    int element = lua_gettop(L);
    if (lua_istable(L, element)) {
      RawField(L, element, "T");
      std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
      RawField(L, element, "L");
      lua_Integer length = lua_tointeger(L, -1);
      RawField(L, element, "V");
      if (int code = FieldTypeFromName(name); code >= 0) WriteScriptField(L, packet, code, length, -1);
    }
    lua_settop(L, element - 1);
  }
  return true;
}
