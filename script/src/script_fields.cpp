#include "script/script_fields.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "packets/packet.h"

namespace {

constexpr std::string_view kTypeNames[] = {"UINT8",  "UINT16", "UINT32", "INT8",     "INT16",  "INT32",
                                           "NUMBER", "ACHAR",  "WCHAR",  "GAMECODE", "DOUBLE", "TIME"};

// Text of a string or number value up to its first zero byte.
std::string_view ScriptText(lua_State* L, int index) {
  if (!lua_isstring(L, index)) return {};
  std::size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  std::string_view v(s, len);
  return v.substr(0, v.find('\0'));
}

std::size_t Length(lua_Integer n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

// Elements 1..count of the table at `index` as 16-bit words.
void TableWords(lua_State* L, int index, std::uint16_t* words, int count) {
  for (int i = 0; i < count; ++i) {
    lua_rawgeti(L, index, i + 1);
    words[i] = static_cast<std::uint16_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
}

void PushWords(lua_State* L, const std::vector<std::uint16_t>& words, bool reversed) {
  lua_createtable(L, static_cast<int>(words.size()), 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    lua_pushinteger(L, reversed ? words[words.size() - 1 - i] : words[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

}  // namespace

const char* FieldTypeName(int code) { return code >= 0 && code < 12 ? kTypeNames[code].data() : ""; }

int FieldTypeFromName(std::string_view name) {
  for (int i = 0; i < 12; ++i)
    if (kTypeNames[i] == name) return i;
  return -1;
}

void WriteScriptField(lua_State* L, CByteBuffer& b, int code, lua_Integer n, int index) {
  if (index < 0) index = lua_gettop(L) + index + 1;
  auto integer = [&] { return static_cast<std::uint64_t>(lua_tointeger(L, index)); };
  switch (code) {
    case FIELD_UINT8:
    case FIELD_INT8:
      b.PutU8(static_cast<std::uint8_t>(integer()));
      break;
    case FIELD_UINT16:
    case FIELD_INT16:
      b.PutU16(static_cast<std::uint16_t>(integer()));
      break;
    case FIELD_UINT32:
    case FIELD_INT32:
      b.PutU32(static_cast<std::uint32_t>(integer()));
      break;
    case FIELD_NUMBER:
      b.PutFloat(static_cast<float>(lua_tonumber(L, index)));
      break;
    case FIELD_DOUBLE:
      b.PutDouble(lua_tonumber(L, index));
      break;
    case FIELD_ACHAR:
      b.PutText(ScriptText(L, index), Length(n));
      break;
    case FIELD_WCHAR:
      // Texts of more than 256 units convert to the empty text.
      b.PutWideText(ToWide(ScriptText(L, index)), Length(n));
      break;
    case FIELD_GAMECODE:
      if (lua_istable(L, index)) {
        std::uint16_t v[4];
        TableWords(L, index, v, 4);
        const std::uint16_t words[4] = {v[3], v[2], v[1], v[0]};  // most significant word first in the table
        b.PutWords(words, 4);
      }
      break;
    case FIELD_TIME:
      if (lua_istable(L, index)) {
        std::uint16_t words[8];
        TableWords(L, index, words, 8);
        b.PutWords(words, 8);
      }
      break;
    default:
      break;
  }
}

int PushScriptField(lua_State* L, CByteBuffer& b, int code, lua_Integer n) {
  switch (code) {
    case FIELD_UINT8:
      if (auto v = b.GetU8()) return lua_pushinteger(L, *v), 1;
      return 0;
    case FIELD_INT8:
      if (auto v = b.GetU8()) return lua_pushinteger(L, static_cast<std::int8_t>(*v)), 1;
      return 0;
    case FIELD_UINT16:
      if (auto v = b.GetU16()) return lua_pushinteger(L, *v), 1;
      return 0;
    case FIELD_INT16:
      if (auto v = b.GetU16()) return lua_pushinteger(L, static_cast<std::int16_t>(*v)), 1;
      return 0;
    case FIELD_UINT32:
    case FIELD_INT32:
      if (auto v = b.GetU32()) return lua_pushinteger(L, static_cast<std::int32_t>(*v)), 1;
      return 0;
    case FIELD_NUMBER:
      if (auto v = b.GetFloat()) return lua_pushnumber(L, *v), 1;
      return 0;
    case FIELD_DOUBLE:
      if (auto v = b.GetDouble()) return lua_pushnumber(L, *v), 1;
      return 0;
    case FIELD_ACHAR: {
      if (n < 0 || n > kMaxTextReadBytes) return 0;
      auto text = b.GetBytes(static_cast<std::size_t>(n));
      if (!text) return 0;
      lua_pushlstring(L, text->data(), text->size());
      return 1;
    }
    case FIELD_WCHAR: {
      if (n < 0 || n > kMaxTextReadUnits) return 0;
      auto units = b.GetWords(static_cast<std::size_t>(n));
      if (!units) return 0;
      std::u16string wide(units->begin(), std::find(units->begin(), units->end(), 0));
      std::string narrow = ToNarrow(wide);  // empty when it needs more than 255 bytes
      lua_pushlstring(L, narrow.data(), narrow.size());
      return 1;
    }
    case FIELD_GAMECODE:
      if (auto w = b.GetWords(4)) return PushWords(L, *w, true), 1;
      return 0;
    case FIELD_TIME:
      if (auto w = b.GetWords(8)) return PushWords(L, *w, false), 1;
      return 0;
    default:
      return 0;
  }
}
