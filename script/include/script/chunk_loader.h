// Every Lua chunk of the client is loaded through here. Source text goes to
// the parser as it is. Precompiled chunks are checked in full first: their
// header, every count and every length against the bytes that are left, the
// constant types and the nesting depth, and then their code against what
// luac5.1 emits (bytecode_verify.h), since Lua 5.1's own code check lets
// crafted code through. Chunks made by a 32-bit Lua 5.1 (4-byte size_t) are
// rewritten to the native layout on the way.
#pragma once
extern "C" {
#include <lua.h>
}
#include <cstddef>
#include <string_view>

// lua_load of a buffer; LUA_ERRSYNTAX with a message on the stack when a
// precompiled chunk is refused. `chunkName` as for luaL_loadbuffer.
int LoadChunk(lua_State* L, const void* data, std::size_t size, const char* chunkName);
// A Lua file chunk from disk, named "@" + `shownName` (default: the path):
// `windowsPath` is narrow (ANSI) Windows-style text, mapped by the platform.
// A first line starting with '#' is skipped. LUA_ERRFILE with a message
// when it cannot be read.
int LoadFileChunk(lua_State* L, std::string_view windowsPath, std::string_view shownName = {});
