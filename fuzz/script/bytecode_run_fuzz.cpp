// Bytes as a chunk the client would run: checked and loaded as any chunk,
// then run in a bare state (as the hall's: no libraries) with two functions
// that hand their arguments back, an instruction budget and a memory cap.
// Whatever the code check lets through must run inside its own registers,
// constants and instructions, or fail with a Lua error.
extern "C" {
#include <lauxlib.h>
}

#include <cstdlib>

#include "script/bytecode.h"
#include "script/chunk_loader.h"

namespace {

constexpr std::size_t kMemoryCap = 64u << 20;
constexpr int kInstructionBudget = 100000;

struct Budget {
  std::size_t used = 0;
};

// lua_Alloc with a cap: a request past it fails as an allocation failure,
// which Lua turns into a memory error. Shrinking never fails.
void* CappedAlloc(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto& budget = *static_cast<Budget*>(ud);
  if (newSize == 0) {
    std::free(block);
    budget.used -= oldSize;
    return nullptr;
  }
  if (newSize > oldSize && budget.used - oldSize + newSize > kMemoryCap) return nullptr;
  void* grown = std::realloc(block, newSize);
  if (grown) budget.used = budget.used - oldSize + newSize;
  return grown;
}

void OutOfInstructions(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

int Identity(lua_State* L) { return lua_gettop(L); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Budget budget;
  lua_State* L = lua_newstate(CappedAlloc, &budget);
  if (!L) return 0;
  for (const char* name : {"f", "g"}) {
    lua_pushcfunction(L, Identity);
    lua_setglobal(L, name);
  }
  const bool precompiled = luabc::IsPrecompiled({data, size});
  if (LoadChunk(L, data, size, "=fuzz") == 0) {
    // The loader only lets checked code through.
    if (precompiled && !luabc::Validate({data, size})) __builtin_trap();
    lua_sethook(L, OutOfInstructions, LUA_MASKCOUNT, kInstructionBudget);
    lua_pcall(L, 0, LUA_MULTRET, 0);
  }
  lua_close(L);
  if (budget.used != 0) __builtin_trap();
  return 0;
}
