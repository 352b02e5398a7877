/*
 * Runs a rules script in a Lua state and lets its functions answer packets. Load builds a fresh
 * state with the connection and body methods, Log and an empty table named on, runs the file in
 * it, and swaps it in only when that succeeds. Run then wraps the connection and the packet body
 * as userdata and calls the function stored under the packet type. Both runs are bounded by an
 * instruction hook, and the state's memory by a counting allocator when a bound is set.
 */
#include "rules.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "packets/packet.h"
#include "platform/codepage.h"
#include "script/chunk_loader.h"
#include "script/schema.h"
#include "script/script_args.h"
#include "script/script_fields.h"
#include "script/source_text.h"

namespace {

constexpr const char* kConnMeta = "gxdevserver.conn";
constexpr const char* kBodyMeta = "gxdevserver.body";
constexpr const char* kInstructionsKey = "gxdevserver.instructions";  // the limit, for the hook's message

using ConnPtr = std::shared_ptr<IRulesConnection>;

// A value of another kind raises a Lua error here, so the callers can use the pointer unchecked.
ConnPtr* ConnArg(lua_State* L, int index) { return static_cast<ConnPtr*>(luaL_checkudata(L, index, kConnMeta)); }
CByteBuffer* BodyArg(lua_State* L, int index) {
  return static_cast<CByteBuffer*>(luaL_checkudata(L, index, kBodyMeta));
}

// (conn, type, size, schema): the body the schema writer builds, or nothing.
std::optional<CGXPacket> Built(lua_State* L) {
  CGXPacket packet;
  if (!BuildFromSchema(packet, L)) return std::nullopt;
  return packet;
}

int ConnSend(lua_State* L) {
  ScriptArgs args(L, 4);  // (conn, type, size, schema)
  // Falls back to stack position 1 when the argument reader gives index 0 for the connection.
  ConnPtr* conn = ConnArg(L, args.Index(1) ? args.Index(1) : 1);
  auto packet = Built(L);
  lua_pushboolean(L, packet && (*conn)->Send(packet->type, packet->data));
  return 1;
}

int ConnSendAll(lua_State* L) {
  ScriptArgs args(L, 4);
  ConnPtr* conn = ConnArg(L, args.Index(1) ? args.Index(1) : 1);
  auto packet = Built(L);
  // A schema that builds no packet reports 0 connections reached.
  lua_pushinteger(L, packet ? (*conn)->SendAll(packet->type, packet->data) : 0);
  return 1;
}

int ConnClose(lua_State* L) {
  (*ConnArg(L, 1))->Close();
  return 0;
}

int ConnSylId(lua_State* L) {
  lua_pushinteger(L, (*ConnArg(L, 1))->SylId());
  return 1;
}

int ConnRole(lua_State* L) {
  const std::string role = (*ConnArg(L, 1))->Role();
  lua_pushlstring(L, role.data(), role.size());
  return 1;
}

// Lua frees only the userdata's memory, so the shared_ptr constructed in it by Run must be
// destroyed here, or the connection would never be released.
int ConnGc(lua_State* L) {
  ConnArg(L, 1)->~ConnPtr();
  return 0;
}

int BodyRead(lua_State* L) {
  ScriptArgs args(L, 3);  // (body, T, L)
  CByteBuffer* body = BodyArg(L, args.Index(1) ? args.Index(1) : 1);
  const int code = FieldTypeFromName(args.TextView(2));
  // An unknown type name gives the script no value rather than an error.
  if (code < 0) return 0;
  return PushScriptField(L, *body, code, args.Integer(3));
}

int BodySize(lua_State* L) {
  lua_pushinteger(L, lua_Integer(BodyArg(L, 1)->Size()));
  return 1;
}

int BodyBytes(lua_State* L) {
  const CByteBuffer* body = BodyArg(L, 1);
  // Pushed with its length, so zero bytes inside the body survive.
  lua_pushlstring(L, reinterpret_cast<const char*>(body->data.data()), body->data.size());
  return 1;
}

int BodyGc(lua_State* L) {
  BodyArg(L, 1)->~CByteBuffer();
  return 0;
}

int Log(lua_State* L) {
  ScriptArgs args(L, 1);
  // The upvalue is the address of the log_ member that Load stored, so the DevRules object must
  // stay where it is while its state lives.
  auto* logger = static_cast<DevRules::Logger*>(lua_touserdata(L, lua_upvalueindex(1)));
  (*logger)(platform::AnsiToUtf8(args.TextView(1)));
  return 0;
}

// Registers a metatable under the name that the argument checks look up. Methods are reached
// through __index, while gc runs when Lua collects the userdata.
void Metatable(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc) {
  luaL_newmetatable(L, name);
  lua_newtable(L);
  luaL_register(L, nullptr, methods);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
}

const luaL_Reg kConnMethods[] = {{"Send", ConnSend},   {"SendAll", ConnSendAll}, {"Close", ConnClose},
                                 {"SylId", ConnSylId}, {"Role", ConnRole},       {nullptr, nullptr}};
const luaL_Reg kBodyMethods[] = {{"Read", BodyRead}, {"Size", BodySize}, {"Bytes", BodyBytes}, {nullptr, nullptr}};

// Count hook, called once the limit is reached; the error it raises unwinds to the lua_pcall in
// Load or Run, with the script's file and line in the message.
void TooLong(lua_State* L, lua_Debug* ar) {
  lua_getinfo(L, "Sl", ar);
  lua_getfield(L, LUA_REGISTRYINDEX, kInstructionsKey);
  const lua_Integer limit = lua_tointeger(L, -1);
  luaL_error(L, "%s:%d: the rule ran for more than %d instructions", ar->short_src, ar->currentline, int(limit));
}

// The allocator of a state with a memory bound (`ud`: the bound and what
// is in use); Lua turns a refused allocation into a memory error.
template <class Memory>
void* BoundedAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* memory = static_cast<Memory*>(ud);
  // Lua asks for size 0 to free a block.
  if (newSize == 0) {
    std::free(block);
    memory->used -= oldSize;
    return nullptr;
  }
  // Compares the growth with what is left, which cannot overflow since used stays within bound.
  // With bound 1000 and used 900, growing a block from 50 to 200 needs 150 of the remaining 100
  // and is refused.
  if (newSize > oldSize && newSize - oldSize > memory->bound - memory->used) return nullptr;
  void* grown = std::realloc(block, newSize);
  // A failed realloc leaves the old block in place, so the count must stay as it was.
  if (grown) memory->used = memory->used - oldSize + newSize;
  return grown;
}

// Takes the error object off the stack; one that is neither string nor number is described by its
// type name.
std::string ErrorText(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  std::string out = text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  lua_pop(L, 1);
  return out;
}

}  // namespace

DevRules::DevRules(Logger log, Limits limits) : log_(std::move(log)), limits_(limits) {}

DevRules::~DevRules() {
  // Closing runs the __gc methods and the allocator, so it must happen here, before the members
  // they use are destroyed.
  if (L_) lua_close(L_);
}

DevRules::Stamp DevRules::StampOf(const std::filesystem::path& file) {
  std::error_code ec;
  Stamp stamp;
  stamp.time = std::filesystem::last_write_time(file, ec);
  // A file that cannot be looked at yields the default stamp, so one that stays missing compares
  // equal at later checks.
  if (ec) return {};
  stamp.size = std::filesystem::file_size(file, ec);
  stamp.exists = !ec;
  return stamp;
}

DevRules::Change DevRules::ReloadIfChanged(std::string& error) {
  // Load takes the new stamp even when it fails, so a broken file is reported once and tried again
  // only after its next change.
  if (file_.empty() || StampOf(file_) == stamp_) return Change::kNone;
  return Load(file_, error) ? Change::kReloaded : Change::kFailed;
}

bool DevRules::Load(const std::filesystem::path& file, std::string& error) {
  // Taken before reading: a change while it is read is seen at the next check.
  file_ = file;
  stamp_ = StampOf(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot open";
    return false;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto ansi = SourceToAnsi(source)) source = std::move(*ansi);

  // On the heap because the allocator keeps this address; moving the unique_ptr into memory_ later
  // does not change it.
  auto memory = std::make_unique<Memory>(Memory{0, limits_.memory});
  lua_State* L = limits_.memory ? lua_newstate(BoundedAlloc<Memory>, memory.get()) : luaL_newstate();
  if (!L) {
    error = "no memory for the rules";
    return false;
  }
  for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  Metatable(L, kConnMeta, kConnMethods, ConnGc);
  Metatable(L, kBodyMeta, kBodyMethods, BodyGc);
  lua_pushlightuserdata(L, &log_);
  lua_pushcclosure(L, Log, 1);
  lua_setglobal(L, "Log");
  lua_newtable(L);
  lua_setglobal(L, "on");
  // Kept in the registry, out of the script's globals, where TooLong finds it.
  lua_pushinteger(L, limits_.instructions);
  lua_setfield(L, LUA_REGISTRYINDEX, kInstructionsKey);

  const std::string chunkName = "@" + file.filename().string();
  lua_sethook(L, TooLong, LUA_MASKCOUNT, limits_.instructions);
  const bool ran = LoadChunk(L, source.data(), source.size(), chunkName.c_str()) == 0 && lua_pcall(L, 0, 0, 0) == 0;
  lua_sethook(L, nullptr, 0, 0);
  if (!ran) {
    error = platform::AnsiToUtf8(ErrorText(L));
    // L_ is untouched up to here, so the earlier rules go on answering.
    lua_close(L);
    return false;
  }
  // The old state must be closed before memory_ is replaced: lua_close frees its blocks through
  // the old counter.
  if (L_) lua_close(L_);
  L_ = L;
  memory_ = std::move(memory);
  return true;
}

// Looks the function up afresh each time, since a script may change its table while running.
// Without a loaded state, or when the global is no longer a table, no type is handled.
bool DevRules::Handles(std::uint32_t type) {
  if (!L_) return false;
  lua_getglobal(L_, "on");
  bool found = false;
  if (lua_istable(L_, -1)) {
    // A Lua number, by default a double, holds every 32-bit type exactly, where a 32-bit signed
    // integer would turn large ones negative.
    lua_pushnumber(L_, lua_Number(type));
    lua_gettable(L_, -2);
    found = lua_isfunction(L_, -1);
    lua_pop(L_, 1);
  }
  lua_pop(L_, 1);
  return found;
}

std::string DevRules::Run(std::uint32_t type, std::shared_ptr<IRulesConnection> conn, const RulesBytes& body) {
  if (!Handles(type)) return "no rule for type " + std::to_string(type);
  // The table stays on the stack below the call, so the height is noted here and restored at the
  // end.
  const int top = lua_gettop(L_);
  lua_getglobal(L_, "on");
  lua_pushnumber(L_, lua_Number(type));
  lua_gettable(L_, -2);
  // The object is constructed before its metatable is attached, so that __gc can never meet raw
  // memory.
  new (lua_newuserdata(L_, sizeof(ConnPtr))) ConnPtr(std::move(conn));
  luaL_getmetatable(L_, kConnMeta);
  lua_setmetatable(L_, -2);
  auto* buffer = new (lua_newuserdata(L_, sizeof(CByteBuffer))) CByteBuffer();
  buffer->data = body;
  buffer->writePos = buffer->Size();
  luaL_getmetatable(L_, kBodyMeta);
  lua_setmetatable(L_, -2);
  lua_sethook(L_, TooLong, LUA_MASKCOUNT, limits_.instructions);
  const int status = lua_pcall(L_, 2, 0, 0);
  // Removed after each call, so every rule starts with the full instruction allowance.
  lua_sethook(L_, nullptr, 0, 0);
  std::string error = status == 0 ? std::string() : platform::AnsiToUtf8(ErrorText(L_));
  lua_settop(L_, top);
  return error;
}
