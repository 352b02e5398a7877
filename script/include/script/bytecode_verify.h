// The instructions of a Lua 5.1 precompiled chunk, checked against what the
// compiler (luac5.1) emits. Lua 5.1's own check leaves holes that crafted
// code walks through: a LOADBOOL whose skip lands past the end, a FORLOOP
// reached without its FORPREP (which reads a table's address as a number),
// operands out of range, and the like. Code that passes here runs only
// within its own registers, constants, upvalues and instructions, and every
// loop counter is a number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace luabc {

// One function of a chunk, as parsed by the chunk walker (bytecode.h).
struct Prototype {
  std::int32_t lineDefined = 0;  // 0 for the main function
  std::uint8_t upvalues = 0;
  std::uint8_t parameters = 0;
  std::uint8_t varargFlags = 0;
  std::uint8_t maxStack = 0;
  std::vector<std::uint32_t> code;
  std::vector<std::uint8_t> constantTypes;  // LUA_TNIL, LUA_TBOOLEAN, LUA_TNUMBER, LUA_TSTRING
  std::vector<Prototype> functions;
};

// Checks the code of `main` and of every function nested in it. False with
// the function, the instruction and the reason in `error` when any of them
// holds code the compiler never emits.
bool VerifyCode(const Prototype& main, std::string* error = nullptr);

}  // namespace luabc
