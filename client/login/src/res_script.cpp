// Data scripts are trusted content of "login.gxp" but may be damaged: every
// read checks the Lua type first and never raises a Lua error.
#include "login/res_script.h"

extern "C" {
#include <lauxlib.h>
}
#include <charconv>
#include "common/text.h"
#include "platform/debug_output.h"
#include "script/chunk_loader.h"

CResScript::~CResScript() { Close(); }

bool CResScript::LoadBuffer(const void* bytes, std::size_t length, std::string_view shownName) {
  Close();
  L_ = luaL_newstate();
  if (!L_) return true;
  // A load or run error is logged for whoever made the content, and the
  // script is read as far as it got: the globals set before the failure stay.
  if (bytes && (LoadChunk(L_, bytes, length, "res") != 0 || lua_pcall(L_, 0, LUA_MULTRET, 0) != 0)) {
    const char* message = lua_tostring(L_, -1);
    platform::WriteDebugLineUtf8("login: " + std::string(shownName.empty() ? "data script" : shownName) + ": " +
                                 (message ? message : "(error without a message)"));
  }
  lua_settop(L_, 0);
  return true;
}

void CResScript::Close() {
  if (L_) lua_close(L_);
  L_ = nullptr;
}

bool CResScript::PushGlobal(const char* name) {
  if (!L_) return false;
  lua_getglobal(L_, name);
  if (lua_isnil(L_, -1)) {
    lua_pop(L_, 1);
    return false;
  }
  return true;
}

bool CResScript::PushField(const char* name) {
  if (!L_ || !lua_istable(L_, -1)) return false;
  lua_getfield(L_, -1, name);
  if (lua_isnil(L_, -1)) {
    lua_pop(L_, 1);
    return false;
  }
  return true;
}

void CResScript::Pop() {
  if (L_ && lua_gettop(L_) > 0) lua_pop(L_, 1);
}

int CResScript::GetInt(const char* name, int defaultValue) {
  if (!L_ || !lua_istable(L_, -1)) return defaultValue;
  lua_getfield(L_, -1, name);
  int value = lua_isnumber(L_, -1) ? int(lua_tointeger(L_, -1)) : defaultValue;
  lua_pop(L_, 1);
  return value;
}

std::size_t CResScript::FieldCount() {
  if (!L_ || !lua_istable(L_, -1)) return 0;
  std::size_t n = 0;
  lua_pushnil(L_);
  while (lua_next(L_, -2) != 0) {
    lua_pop(L_, 1);
    ++n;
  }
  return n;
}

std::string CResScript::GetString(const char* name, std::string_view defaultValue) {
  if (!L_ || !lua_istable(L_, -1)) return std::string(defaultValue);
  lua_getfield(L_, -1, name);
  std::string value(defaultValue);
  // lua_isstring is also true for numbers; lua_tolstring converts a copy's
  // slot, which is fine because the value is popped right after.
  if (lua_isstring(L_, -1)) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L_, -1, &len);
    value.assign(s, len);
  }
  lua_pop(L_, 1);
  return value;
}

std::u16string CResScript::GetWString(const char* name, std::u16string_view defaultValue) {
  if (!L_ || !lua_istable(L_, -1)) return std::u16string(defaultValue);
  lua_getfield(L_, -1, name);
  bool present = lua_isstring(L_, -1) != 0;
  lua_pop(L_, 1);
  if (!present) return std::u16string(defaultValue);
  return ToWide(GetString(name, ""));
}

CGXRect ParseSkinRect(std::string_view text) {
  float n[4] = {0, 0, 0, 0};
  int count = 0;
  std::size_t pos = 0;
  while (count < 4) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    float v = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v);
    if (ec != std::errc()) break;
    n[count++] = v;
    pos = std::size_t(end - text.data());
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size() || text[pos] != ',') break;
    ++pos;
  }
  CGXRect r;
  r.clean = false;
  if (count > 0) r.left = n[0];
  if (count > 1) r.top = n[1];
  if (count > 2) r.right = n[0] + n[2];
  if (count > 3) r.bottom = n[1] + n[3];
  return r;
}

bool CResScript::GetRect(const char* name, CGXRect& rect) {
  std::string text = GetString(name, "");
  if (text.empty()) return false;
  rect = ParseSkinRect(text);
  return true;
}

bool CResScript::FirstOfTop() {
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 1);
    return false;
  }
  lua_pushnil(L_);
  if (lua_next(L_, -2) == 0) {
    lua_pop(L_, 1);  // the table
    return false;
  }
  return true;
}

bool CResScript::FirstOfGlobal(const char* name) {
  if (!PushGlobal(name)) return false;
  return FirstOfTop();
}

bool CResScript::FirstOfField(const char* name) {
  if (!PushField(name)) return false;
  return FirstOfTop();
}

bool CResScript::NextEntry() {
  if (!L_ || lua_gettop(L_) < 3) return false;
  lua_pop(L_, 1);  // the value; the key stays for lua_next
  // The key must be the original object: lua_next fails on a converted key,
  // which is why the readers above never convert values in place.
  if (lua_next(L_, -2) == 0) {
    lua_pop(L_, 1);  // the table
    return false;
  }
  return true;
}

bool CResScript::TopIsText() const { return L_ && lua_gettop(L_) >= 1 && lua_isstring(L_, -1); }

std::u16string CResScript::TopAsWString() {
  if (!L_ || lua_gettop(L_) < 1 || !lua_isstring(L_, -1)) return {};
  // Convert a copy so that a number value is not turned into a string in
  // the traversal's slot.
  lua_pushvalue(L_, -1);
  std::size_t len = 0;
  const char* s = lua_tolstring(L_, -1, &len);
  std::u16string w = ToWide(std::string_view(s, len));
  lua_pop(L_, 1);
  return w;
}
