#include "hall/options.h"

extern "C" {
#include <lua.h>
}

#include "common/text.h"
#include "record_text.h"

namespace {

enum class Kind { I32, Byte, Switch, Text };

struct Field {
  const char* key;
  std::size_t offset;
  Kind kind;
};

// In record order. Switch: reported as a boolean (the sound switches).
constexpr Field kFields[] = {
    {"nWidth", 0, Kind::I32},       {"nHeight", 4, Kind::I32},        {"bBkSound", 8, Kind::Switch},
    {"bGBkSound", 9, Kind::Switch}, {"bGameSound", 10, Kind::Switch}, {"bAni", 11, Kind::Byte},
    {"nSkin", 12, Kind::I32},       {"bOne", 16, Kind::Byte},         {"bTwo", 17, Kind::Byte},
    {"bTwoUp", 18, Kind::Byte},     {"bNo", 19, Kind::Byte},          {"nEscape", 20, Kind::I32},
    {"nWage", 24, Kind::I32},       {"szPass", 28, Kind::Text},
};
// Seven units take 14 bytes, from offset 28 up to and including 41.
constexpr std::size_t kPassUnits = 7;

}  // namespace

// Joins the bytes low one first, so 0x41 0x00 gives "A" on any machine. It stops at the first zero
// unit, or after seven units when there is none.
std::u16string CGXOptions::Password() const {
  std::u16string s;
  for (std::size_t i = 0; i < kPassUnits; ++i) {
    char16_t c = char16_t(data_.bytes[28 + 2 * i] | data_.bytes[29 + 2 * i] << 8);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

void CGXOptions::PushTable(lua_State* L) const {
  lua_createtable(L, 0, int(std::size(kFields)) + 3);
  for (const Field& f : kFields) {
    switch (f.kind) {
      case Kind::I32:
        if (f.offset == 0)
          lua_pushinteger(L, data_.Width());
        else if (f.offset == 4)
          lua_pushinteger(L, data_.Height());
        else
          lua_pushinteger(L, data_.I32(f.offset));
        break;
      case Kind::Byte:
        lua_pushinteger(L, data_.bytes[f.offset]);
        break;
      case Kind::Switch:
        lua_pushboolean(L, data_.bytes[f.offset] != 0);
        break;
      case Kind::Text: {
        std::string narrow = ToNarrow(Password());
        lua_pushlstring(L, narrow.data(), narrow.size());
        break;
      }
    }
    lua_setfield(L, -2, f.key);
  }
  std::string size = FormatA("%dX%d", data_.Width(), data_.Height());
  lua_pushlstring(L, size.data(), size.size());
  lua_setfield(L, -2, "WndSize");
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "UseNet");
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "UseGXPFile");
}

void CGXOptions::ReadTable(lua_State* L, int index) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  for (const Field& f : kFields) {
    lua_getfield(L, index, f.key);
    switch (f.kind) {
      case Kind::I32:
        data_.SetI32(f.offset, std::int32_t(lua_tointeger(L, -1)));
        break;
      case Kind::Byte:
      case Kind::Switch:
        data_.bytes[f.offset] = lua_toboolean(L, -1) ? 1 : 0;
        break;
      case Kind::Text: {
        std::u16string pass;
        if (lua_isstring(L, -1)) {  // a number is a text, as everywhere in the script interface
          std::size_t len = 0;
          const char* s = lua_tolstring(L, -1, &len);
          pass = ToWide(std::string_view(s, len));
        }
        hall::WriteUnits(data_.bytes, f.offset, kPassUnits, pass);
        break;
      }
    }
    lua_pop(L, 1);
  }
  data_.bytes[42] = data_.bytes[43] = 0;
}
