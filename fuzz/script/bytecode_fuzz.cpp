// Bytes as a Lua chunk: check, translate both ways and load (never run).
extern "C" {
#include <lauxlib.h>
}

#include "script/bytecode.h"
#include "script/chunk_loader.h"

// Only translation to 8 must succeed for a chunk that validates; translation to 4 may refuse one.
// Whatever the latter does produce has to validate as well, and it is loaded in the same state as
// the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> chunk(data, size);
  const bool valid = luabc::Validate(chunk);
  std::vector<std::uint8_t> narrow, wide;
  const bool to4 = luabc::Translate(chunk, 4, narrow);
  const bool to8 = luabc::Translate(chunk, 8, wide);
  if (valid && !to8) __builtin_trap();
  if (to4 && !luabc::Validate(narrow)) __builtin_trap();
  lua_State* L = luaL_newstate();
  LoadChunk(L, data, size, "=fuzz");
  if (to4) LoadChunk(L, narrow.data(), narrow.size(), "=fuzz32");
  lua_close(L);
  return 0;
}
