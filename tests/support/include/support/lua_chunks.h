// Lua 5.1 precompiled chunks written instruction by instruction, for tests
// of the chunk checks. The opcodes and the layout are written out here apart
// from the code under test.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace testsupport::luachunk {

enum : std::uint32_t {
  MOVE = 0,
  LOADK = 1,
  LOADBOOL = 2,
  LOADNIL = 3,
  GETUPVAL = 4,
  GETGLOBAL = 5,
  NEWTABLE = 10,
  ADD = 12,
  CONCAT = 21,
  JMP = 22,
  EQ = 23,
  CALL = 28,
  TAILCALL = 29,
  RETURN = 30,
  FORLOOP = 31,
  FORPREP = 32,
  TFORLOOP = 33,
  SETLIST = 34,
  CLOSURE = 36,
  VARARG = 37,
};
inline constexpr std::uint32_t kConstant = 256;  // an RK operand naming a constant

constexpr std::uint32_t Abc(std::uint32_t op, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return op | a << 6 | c << 14 | b << 23;
}
constexpr std::uint32_t ABx(std::uint32_t op, std::uint32_t a, std::uint32_t bx) { return op | a << 6 | bx << 14; }
constexpr std::uint32_t AsBx(std::uint32_t op, std::uint32_t a, int sbx) {
  return ABx(op, a, std::uint32_t(sbx + 131071));
}
inline constexpr std::uint32_t kReturn = Abc(RETURN, 0, 1, 0);

// One function; the setters chain.
struct Function {
  using Constant = std::variant<double, std::string>;
  Function(std::vector<std::uint32_t> words = {}) : code(std::move(words)) {}
  Function& K(std::vector<Constant> k) { return constants = std::move(k), *this; }
  Function& Stack(std::uint8_t n) { return maxStack = n, *this; }
  Function& Upvalues(std::uint8_t n) { return upvalues = n, *this; }
  Function& Vararg(std::uint8_t flags) { return vararg = flags, *this; }
  Function& Line(std::int32_t n) { return line = n, *this; }
  Function& Child(Function f) { return functions.push_back(std::move(f)), *this; }

  std::vector<std::uint32_t> code;
  std::vector<Constant> constants;
  std::vector<Function> functions;
  std::uint8_t upvalues = 0, parameters = 0, vararg = 2, maxStack = 2;
  std::int32_t line = 0;
};

// The chunk in this host's layout (8-byte size_t), without debug information.
std::vector<std::uint8_t> ChunkOf(const Function& main, std::string_view source = "=test");

// LOADBOOL 0 0 2; RETURN 0 1: the skip is not 0 or 1, so Lua's check of
// skips never looks at it, and the skip lands past the end of the code.
Function LoadBoolPastTheEnd();
// A numeric for whose FORPREP is a JMP: FORLOOP adds to the bits of the
// table in R0 as if they were a number and hands them to the body. With
// `prep` FORPREP and `table` false, the same loop well formed.
Function ForLoopWithoutPrep(std::uint32_t prep = JMP, bool table = true);

}  // namespace testsupport::luachunk
