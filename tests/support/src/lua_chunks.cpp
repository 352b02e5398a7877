/*
 * Writes Lua 5.1 binary chunks straight from Function descriptions, so that tests can load
 * bytecode which the compiler would not emit. Body writes one function and calls itself for the
 * nested ones; the order of its fields is the file format.
 */
#include "support/lua_chunks.h"

#include <cstring>

namespace testsupport::luachunk {
namespace {

class ChunkWriter {
 public:
  std::vector<std::uint8_t> Write(const Function& main, std::string_view source) {
    // A loader compares this header with its own build, so it has to agree with the sizes written
    // below.
    bytes_ = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0};
    Body(main, source);
    return bytes_;
  }

 private:
  void U32(std::uint32_t v) {
    // Lowest byte first: 0x0102 becomes 02 01 00 00.
    for (int k = 0; k < 4; ++k) bytes_.push_back(std::uint8_t(v >> (8 * k)));
  }
  void String(std::string_view s) {
    // The length counts the closing zero byte: "abc" is written as 4. An empty string is a length
    // of 0 with no bytes after it.
    const std::uint64_t n = s.empty() ? 0 : s.size() + 1;
    for (int k = 0; k < 8; ++k) bytes_.push_back(std::uint8_t(n >> (8 * k)));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    if (n) bytes_.push_back(0);
  }
  // The main function carries the chunk's source name; nested ones none.
  void Body(const Function& f, std::string_view source = {}) {
    String(source);
    U32(std::uint32_t(f.line));
    U32(std::uint32_t(f.line));
    bytes_.insert(bytes_.end(), {f.upvalues, f.parameters, f.vararg, f.maxStack});
    U32(std::uint32_t(f.code.size()));
    for (std::uint32_t word : f.code) U32(word);
    U32(std::uint32_t(f.constants.size()));
    for (const auto& k : f.constants) {
      if (const double* v = std::get_if<double>(&k)) {
        bytes_.push_back(3);
        std::uint8_t raw[8];
        std::memcpy(raw, v, 8);
        bytes_.insert(bytes_.end(), raw, raw + 8);
      } else {
        bytes_.push_back(4);
        String(std::get<std::string>(k));
      }
    }
    U32(std::uint32_t(f.functions.size()));
    for (const Function& child : f.functions) Body(child);
    U32(0);  // line information
    U32(0);  // locals
    U32(0);  // upvalue names
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::vector<std::uint8_t> ChunkOf(const Function& main, std::string_view source) {
  return ChunkWriter().Write(main, source);
}

// A nonzero C makes LOADBOOL skip the next instruction, here the closing return.
Function LoadBoolPastTheEnd() { return Function({Abc(LOADBOOL, 0, 0, 2), kReturn}); }

// The jump at index 3 leads to FORLOOP at 5, whose -2 leads back to the RETURN at 4. The caller
// picks the opcode standing in FORPREP's place.
Function ForLoopWithoutPrep(std::uint32_t prep, bool table) {
  return Function({table ? Abc(NEWTABLE, 0, 0, 0) : ABx(LOADK, 0, 0), ABx(LOADK, 1, 0), ABx(LOADK, 2, 0),
                   AsBx(prep, 0, 1), Abc(RETURN, 3, 2, 0), AsBx(FORLOOP, 0, -2), kReturn})
      .K({0.0})
      .Stack(5);
}

}  // namespace testsupport::luachunk
