// Precompiled chunks: native ones from luac5.1, 32-bit ones built from them
// and by hand, and damaged ones, all through LoadChunk.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/program_folder.h"
#include "script/bytecode.h"
#include "script/chunk_loader.h"
#include "support/files.h"
#include "support/lua_state.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testsupport::BytesOf;
using testsupport::LuaState;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// The file is read whole as bytes, zeros included, and copied into the unsigned vector that the
// luabc functions take.
std::vector<std::uint8_t> Chunk(const char* file) {
  const std::string bytes = ReadFile(fs::path(GX_TEST_CHUNK_DIR) / file);
  return {bytes.begin(), bytes.end()};
}

// A failed translation is recorded with EXPECT_TRUE, so the test goes on with whatever is in out;
// the checks after it then fail as well.
std::vector<std::uint8_t> To32(const std::vector<std::uint8_t>& native) {
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(luabc::Translate(native, 4, out, &error)) << error;
  return out;
}

// Loads and calls; the results as text, or "error: ..." .
std::string LoadAndRun(const std::vector<std::uint8_t>& bytes, const char* name = "=chunk") {
  LuaState L;
  // The status number is part of the text: LUA_ERRSYNTAX is 3, so a refused chunk reads "load 3:
  // ..." and tests can compare just the first six characters.
  if (int status = LoadChunk(L, bytes.data(), bytes.size(), name); status != 0)
    return "load " + std::to_string(status) + ": " + lua_tostring(L, -1);
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) return std::string("error: ") + lua_tostring(L, -1);
  std::string out;
  // The state is new and the call has removed the function, so the stack holds nothing but the
  // results, from index 1 up.
  for (int k = 1; k <= lua_gettop(L); ++k) {
    if (k > 1) out += ",";
    if (lua_isboolean(L, k))
      out += lua_toboolean(L, k) ? "true" : "false";
    else
      out += lua_isstring(L, k) ? lua_tostring(L, k) : lua_typename(L, lua_type(L, k));
  }
  return out;
}

constexpr const char* kSampleResults = "6,2,true,3.25,hello3";

// A 32-bit chunk written byte by byte: return 42, "hi".
std::vector<std::uint8_t> HandBuilt32() {
  // Signature, version 5.1, format 0, little-endian, then the sizes of int (4), size_t (4),
  // instruction (4) and number (8), and 0 for floating-point numbers.
  std::vector<std::uint8_t> b = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 4, 4, 8, 0};
  // Writes the low byte first, as the header's little-endian flag promises.
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(v >> (8 * k)));
  };
  // A string's length counts its closing zero: five characters of "@hand" and one zero make 6.
  u32(6);
  for (char c : std::string("@hand")) b.push_back(std::uint8_t(c));
  b.push_back(0);
  u32(0);                           // line defined
  u32(0);                           // last line
  b.insert(b.end(), {0, 0, 2, 2});  // upvalues, parameters, vararg, stack
  u32(4);
  // An instruction has its opcode in bits 0-5, A in bits 6-13 and Bx from bit 14. The next word,
  // 0x4041, is therefore opcode 1 (LOADK), A = 1, Bx = 1.
  u32(0x00000001);  // LOADK 0 0
  u32(0x00004041);  // LOADK 1 1
  // B sits in bits 23-31 and is the result count plus one: 3 returns R0 and R1. The RETURN after
  // it has B = 1 and returns nothing; a function's code has to end in such a return.
  u32(0x0180001E);  // RETURN 0 3
  u32(0x0080001E);  // RETURN 0 1
  u32(2);
  b.push_back(3);  // number 42
  double v = 42;
  std::uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
  b.push_back(4);  // string "hi"
  u32(3);
  b.insert(b.end(), {'h', 'i', 0});
  // The four zero counts stand for no nested functions and no debug information. They must still
  // be written, since the loader reads them in this order.
  u32(0);  // functions
  u32(0);  // line info
  u32(0);  // locals
  u32(0);  // upvalue names
  return b;
}

TEST(Bytecode, NativeChunksFromLuacRun) {
  for (const char* file : {"sample.luac", "sample_stripped.luac"}) {
    const auto chunk = Chunk(file);
    ASSERT_FALSE(chunk.empty()) << file;
    // The test chunks come from a luac with the same size_t as this build, which is what lets Lua
    // load them untranslated.
    EXPECT_EQ(luabc::DeclaredSizeT(chunk), int(sizeof(std::size_t)));
    EXPECT_EQ(LoadAndRun(chunk), kSampleResults) << file;
  }
}

TEST(Bytecode, ThirtyTwoBitChunksAreTranslatedAndRun) {
  for (const char* file : {"sample.luac", "sample_stripped.luac"}) {
    const auto native = Chunk(file);
    const auto narrow = To32(native);
    EXPECT_EQ(narrow[8], 4) << file;
    // A string length shrinks from 8 bytes to 4, so a chunk with strings gets smaller.
    EXPECT_LT(narrow.size(), native.size());
    EXPECT_EQ(LoadAndRun(narrow), kSampleResults) << file;
    std::vector<std::uint8_t> back;
    // Going back to 8 bytes has to give the native file byte for byte, which shows that narrowing
    // lost nothing.
    ASSERT_TRUE(luabc::Translate(narrow, 8, back));
    EXPECT_EQ(back, native) << file;
  }
  EXPECT_EQ(LoadAndRun(HandBuilt32()), "42,hi");
}

TEST(Bytecode, ErrorsNameTheChunk) {
  auto chunk = HandBuilt32();
  // Three bytes off the end leave one byte of the last count, the upvalue names, so that is the
  // part the message must name.
  chunk.resize(chunk.size() - 3);
  LuaState L;
  EXPECT_EQ(LoadChunk(L, chunk.data(), chunk.size(), "@Hall\\Script\\x.luac"), LUA_ERRSYNTAX);
  // The "@" that marks a file name in Lua is dropped from the message.
  EXPECT_STREQ(lua_tostring(L, -1), "Hall\\Script\\x.luac: truncated upvalue names in precompiled chunk");
}

TEST(Bytecode, EveryTruncationIsRefused) {
  for (const auto& chunk : {Chunk("sample.luac"), To32(Chunk("sample.luac")), HandBuilt32()}) {
    // Starts at 1 because zero bytes are not a damaged chunk but an empty script, which loads.
    for (std::size_t cut = 1; cut < chunk.size(); ++cut) {
      LuaState L;
      ASSERT_EQ(LoadChunk(L, chunk.data(), cut, "=cut"), LUA_ERRSYNTAX) << "cut at " << cut;
    }
  }
}

// Offsets in HandBuilt32: header 12, source 4+6, lines 8, sizes 4, code 4+16,
// constants 4 + 9 + 8, functions 4, line info 4, locals 4, upvalues 4.
struct Damage {
  const char* what;
  std::function<void(std::vector<std::uint8_t>&)> apply;
};

// Overwrites four bytes in place, low byte first, so the chunk keeps its length and later offsets
// still hold. There is no bounds check: at + 4 must not exceed the size.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}

TEST(Bytecode, DamagedChunksAreRefused) {
  // The offsets follow from the layout above. The final RETURN, for example, is the fourth
  // instruction: the code starts at 38, and 38 + 3 * 4 = 50.
  const Damage cases[] = {
      {"version", [](auto& b) { b[4] = 0x52; }},
      {"big-endian", [](auto& b) { b[6] = 0; }},
      {"int size", [](auto& b) { b[7] = 8; }},
      {"size_t size", [](auto& b) { b[8] = 6; }},
      {"instruction size", [](auto& b) { b[9] = 8; }},
      {"number size", [](auto& b) { b[10] = 4; }},
      {"integral numbers", [](auto& b) { b[11] = 1; }},
      {"source longer than the chunk", [](auto& b) { Put32(b, 12, 0xFFFFFFFFu); }},
      {"negative line", [](auto& b) { Put32(b, 22, 0x80000000u); }},
      {"stack too large", [](auto& b) { b[33] = 251; }},
      {"code count huge", [](auto& b) { Put32(b, 34, 0x7FFFFFFFu); }},
      {"code count negative", [](auto& b) { Put32(b, 34, 0xFFFFFFFFu); }},
      {"code count zero", [](auto& b) { Put32(b, 34, 0); }},
      {"no final return", [](auto& b) { Put32(b, 50, 0x00000001); }},
      {"constant count huge", [](auto& b) { Put32(b, 54, 0x10000000u); }},
      {"constant type", [](auto& b) { b[58] = 9; }},
      {"string constant null", [](auto& b) { Put32(b, 68, 0); }},
      {"string constant huge", [](auto& b) { Put32(b, 68, 0xFFFFFFF0u); }},
      {"function count huge", [](auto& b) { Put32(b, 75, 0x00FFFFFFu); }},
      {"line info not matching code", [](auto& b) { Put32(b, 79, 1); }},
      {"locals huge", [](auto& b) { Put32(b, 83, 0x7FFFFFFFu); }},
      {"upvalue names without upvalues", [](auto& b) { Put32(b, 87, 1); }},
  };
  // Pins the layout. If HandBuilt32 changes its length, the offsets in the table point at other
  // fields and the cases would test something else.
  ASSERT_EQ(HandBuilt32().size(), 91u);
  for (const auto& c : cases) {
    auto chunk = HandBuilt32();
    c.apply(chunk);
    LuaState L;
    EXPECT_EQ(LoadChunk(L, chunk.data(), chunk.size(), "=bad"), LUA_ERRSYNTAX) << c.what;
    EXPECT_FALSE(luabc::Validate(chunk)) << c.what;
  }
}

// Each function holds one nested function, `depth` levels in all.
std::vector<std::uint8_t> Nested32(int depth) {
  std::vector<std::uint8_t> b = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 4, 4, 8, 0};
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(v >> (8 * k)));
  };
  // A std::function because the lambda calls itself. One level takes 44 bytes.
  std::function<void(int)> function = [&](int left) {
    u32(0);
    u32(0);
    u32(0);
    b.insert(b.end(), {0, 0, 2, 2});
    u32(1);
    u32(0x0080001E);
    u32(0);
    u32(left > 1 ? 1 : 0);
    // The nested function goes between its count and the debug counts of the function around it,
    // so the outer levels are finished only after the inner ones.
    if (left > 1) function(left - 1);
    u32(0);
    u32(0);
    u32(0);
  };
  function(depth);
  return b;
}

TEST(Bytecode, NestingIsBounded) {
  EXPECT_EQ(LoadAndRun(Nested32(20)), "");
  std::string error;
  // The main function counts as a level: Nested32(n) holds n functions in all, so kMaxNesting is
  // the last depth accepted.
  EXPECT_TRUE(luabc::Validate(Nested32(luabc::kMaxNesting)));
  EXPECT_FALSE(luabc::Validate(Nested32(luabc::kMaxNesting + 1), &error));
  EXPECT_EQ(error, "functions nested too deep");
  const auto deep = Nested32(5000);
  LuaState L;
  EXPECT_EQ(LoadChunk(L, deep.data(), deep.size(), "=deep"), LUA_ERRSYNTAX);
}

// Every single-byte change either loads or is refused; none may crash or
// read outside the buffer (the sanitizer build checks the latter).
TEST(Bytecode, SingleByteChangesNeverCrash) {
  const auto chunk = To32(Chunk("sample_stripped.luac"));
  int refused = 0;
  for (std::size_t at = 0; at < chunk.size(); ++at) {
    // Flips the lowest bit, the highest bit and then all eight, to get near misses as well as
    // large and negative counts. The chunk is loaded but not run.
    for (std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
      auto damaged = chunk;
      damaged[at] ^= flip;
      LuaState L;
      refused += LoadChunk(L, damaged.data(), damaged.size(), "=flip") != 0;
    }
  }
  // Without this the test would also pass if no change were refused at all.
  EXPECT_GT(refused, 0);
}

TEST(Bytecode, SourceTextGoesToTheParser) {
  EXPECT_EQ(LoadAndRun(BytesOf("return 1 + 1")), "2");
  EXPECT_EQ(LoadAndRun(BytesOf("return (")).substr(0, 6), "load 3");
  // A leading ESC byte is Lua's mark of a precompiled chunk; with no valid header behind it the
  // result is still the syntax error status.
  EXPECT_EQ(LoadAndRun(BytesOf("\x1b junk")).substr(0, 6), "load 3");
  EXPECT_EQ(LoadAndRun({}), "");
}

TEST(Bytecode, FileChunksSkipAHashLineAndFindBinaryChunks) {
  TempFolder dir;
  const auto narrow = To32(Chunk("sample.luac"));
  WriteFile(dir / "script.lua", "#!/usr/bin/lua\nreturn 'skipped first line'");
  // Built from iterators, not from a C string, because the chunk contains zero bytes.
  WriteFile(dir / "compiled.luac", std::string("#!lua\n") + std::string(narrow.begin(), narrow.end()));
  WriteFile(dir / "error.lua", "\n\nlocal x; x()");
  struct Case {
    const char* file;
    const char* result;
  } cases[] = {
      {"script.lua", "skipped first line"},
      {"compiled.luac", kSampleResults},
  };
  for (const auto& c : cases) {
    LuaState L;
    ASSERT_EQ(LoadFileChunk(L, (dir / c.file).string()), 0) << c.file;
    ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << c.file;
    // Only the first result is compared. For "6,2,true,..." that is "6"; a text without a comma
    // makes find return npos, and substr then keeps all of it.
    EXPECT_STREQ(lua_tostring(L, 1), std::string(c.result).substr(0, std::string(c.result).find(',')).c_str());
  }
  LuaState L;
  const std::string path = (dir / "error.lua").string();
  ASSERT_EQ(LoadFileChunk(L, path), 0);
  ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_TRUE(std::string(lua_tostring(L, -1)).ends_with(":3: attempt to call local 'x' (a nil value)"))
      << lua_tostring(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(LoadFileChunk(L, (dir / "missing.lua").string()), LUA_ERRFILE);
  EXPECT_EQ(LoadFileChunk(L, dir.Path().string()), LUA_ERRFILE);  // a folder
}

}  // namespace
