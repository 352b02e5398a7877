// The code check of precompiled chunks: crafted code that Lua 5.1's own
// check lets through is refused, one case per kind of fault, and whatever
// luac5.1 makes of real scripts still loads and runs the same.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <gtest/gtest.h>

#include <filesystem>

#include "script/bytecode.h"
#include "script/chunk_loader.h"
#include "script/script_errors.h"
#include "script/script_list.h"
#include "support/files.h"
#include "support/lua_chunks.h"
#include "support/lua_state.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport::luachunk;
using testsupport::BytesOf;
using testsupport::LuaState;
using testsupport::ReadFile;

// Gives the types of the results, not their values: returning false reads "boolean". Failures
// start with "load: " or "error: ", so the two stages can be told apart.
std::string LoadAndRun(const std::vector<std::uint8_t>& bytes, const char* name = "=chunk") {
  LuaState L;
  if (LoadChunk(L, bytes.data(), bytes.size(), name) != 0) return std::string("load: ") + lua_tostring(L, -1);
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) return std::string("error: ") + lua_tostring(L, -1);
  std::string out;
  for (int k = 1; k <= lua_gettop(L); ++k) out += (k > 1 ? "," : "") + std::string(luaL_typename(L, k));
  return out;
}

TEST(BytecodeVerify, TheCraftedChunksAreRefusedBeforeTheyRun) {
  const auto loadBool = ChunkOf(LoadBoolPastTheEnd(), "@Login");
  EXPECT_EQ(loadBool.size(), 71u);
  const auto forLoop = ChunkOf(ForLoopWithoutPrep());
  for (const auto& chunk : {loadBool, forLoop}) {
    std::string why;
    EXPECT_FALSE(luabc::Validate(chunk, &why));
    EXPECT_TRUE(why.starts_with("bad code (instruction ")) << why;
    std::vector<std::uint8_t> narrow;
    // Translate checks the code too, so a bad chunk cannot get past the check by being converted
    // to the other size first.
    EXPECT_FALSE(luabc::Translate(chunk, 4, narrow));
  }
  LuaState L;
  // The name given here differs from the "@Login" stored in the chunk, and the message must use
  // the one given by the caller.
  ASSERT_EQ(LoadChunk(L, loadBool.data(), loadBool.size(), "@Login.luac"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(L, -1),
               "Login.luac: bad code (instruction 1 of the main function, LOADBOOL: boolean or skip is not 0 or 1) "
               "in precompiled chunk");

  // A list runs it as any other entry: the failure is reported under its name.
  ClearRecentScriptErrors();
  EXPECT_FALSE(RunChunk(L, forLoop.data(), forLoop.size(), "Hall\\Script\\Loop.luac"));
  // The list was cleared just before the run, so its one entry has to come from this chunk.
  const auto errors = RecentScriptErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(
      errors[0].message.starts_with("Hall\\Script\\Loop.luac: bad code (instruction 6 of the main function, "
                                    "FORLOOP: not paired with a FORPREP)"))
      << errors[0].message;
}

TEST(BytecodeVerify, TheSameChunksMendedRun) {
  Function loadBool = LoadBoolPastTheEnd();
  // The first LOADBOOL puts false in R0 and skips the second, landing on the RETURN. Its skip now
  // has a target inside the code, and B = 2 returns the one value in R0.
  loadBool.code = {Abc(LOADBOOL, 0, 0, 1), Abc(LOADBOOL, 0, 1, 0), Abc(RETURN, 0, 2, 0), kReturn};
  EXPECT_EQ(LoadAndRun(ChunkOf(loadBool)), "boolean");
  // With FORPREP in place of the faulty instruction and numbers as loop values the same function
  // runs through.
  EXPECT_EQ(LoadAndRun(ChunkOf(ForLoopWithoutPrep(FORPREP, false))), "number");
  // FORPREP itself refuses a table as the start of a loop.
  EXPECT_NE(LoadAndRun(ChunkOf(ForLoopWithoutPrep(FORPREP, true))).find("'for' initial value must be a number"),
            std::string::npos);
}

// One function with a single fault. The reason is searched for inside the error text, so it can
// leave out the instruction number.
struct BadCode {
  const char* what;
  Function function;
  const char* reason;  // part of the error text
};

// A numeric loop over R0..R3 whose body is `body`; `before` goes between
// the loads of its start, limit and step and its FORPREP.
Function Loop(std::vector<std::uint32_t> before, std::vector<std::uint32_t> body) {
  // Six registers: R0 to R2 hold counter, limit and step, R3 is the loop variable the body sees,
  // and R4 and R5 are free for the body.
  Function f = Function().K({1.0}).Stack(6);
  // Start, limit and step are all the constant 1.0, so the body runs once.
  for (std::uint32_t r : {0u, 1u, 2u}) f.code.push_back(ABx(LOADK, r, 0));
  f.code.insert(f.code.end(), before.begin(), before.end());
  // Jumps count from the next instruction. With a body of one and nothing in before, FORPREP at 3
  // jumps by 1 to the FORLOOP at 5.
  f.code.push_back(AsBx(FORPREP, 0, int(body.size())));
  f.code.insert(f.code.end(), body.begin(), body.end());
  // One more than the body, to step back over FORLOOP itself: from 5 with -2 the target is 4, the
  // first instruction of the body.
  f.code.push_back(AsBx(FORLOOP, 0, -int(body.size()) - 1));
  f.code.push_back(kReturn);
  return f;
}

// 26000 instructions: enough code for SETLIST to have a block number of its own.
Function LongSetList(int jump) {
  // C = 0 tells SETLIST that the next word, 512, is its block number and not an instruction. The
  // JMP at 1 with jump = 1 lands on 3, which is that word; with 0 it would reach the SETLIST.
  Function f({Abc(NEWTABLE, 0, 0, 0), AsBx(JMP, 0, jump), Abc(SETLIST, 0, 1, 0), 512});
  // The filler copies R1 to itself, so it changes nothing and keeps the padding valid code.
  f.code.resize(26000, Abc(MOVE, 1, 1, 0));
  f.code.push_back(kReturn);
  return f;
}

Function WithChild(std::vector<std::uint32_t> code, std::uint8_t childUpvalues,
                   std::vector<std::uint32_t> childCode = {kReturn}) {
  return Function(std::move(code)).Child(Function(std::move(childCode)).Upvalues(childUpvalues).Vararg(0).Line(3));
}

// LOADNIL clears R(A) through R(B), here R0, R1 and R2, the three registers a TFORLOOP at R0 takes
// as generator, state and control.
const std::uint32_t kLoadTwoNil = Abc(LOADNIL, 0, 2, 0);

// A case has to be refused for its own reason, so everything else in it must be valid. Otherwise
// another rule could fire first and the text would not match. Where a function gives a stack size
// or constants, it is to keep such other rules satisfied.
TEST(BytecodeVerify, RefusesWhatTheCompilerNeverEmits) {
  // Some numbers behind the cases: in code of two instructions, JMP 1 at index 0 goes to 0 + 1 + 1
  // = 2, one past the end, and JMP -2 goes to -1. NEWTABLE packs a size as mantissa and exponent:
  // 511 stands for 15 * 2^30 items, close to 2^34. A count of 0 in VARARG, CALL, RETURN or SETLIST
  // means up to the top of the stack, so an instruction that leaves such open results needs one
  // right after it that takes them.
  const BadCode cases[] = {
      {"skip of 2", LoadBoolPastTheEnd(), "LOADBOOL: boolean or skip is not 0 or 1"},
      {"skip past the end", Function({Abc(LOADBOOL, 0, 0, 1), kReturn}), "LOADBOOL: branches outside the code"},
      {"jump past the end", Function({AsBx(JMP, 0, 1), kReturn}), "JMP: branches outside the code"},
      {"jump before the start", Function({AsBx(JMP, 0, -2), kReturn}), "JMP: branches outside the code"},
      {"jump onto a capture word", WithChild({AsBx(JMP, 0, 1), ABx(CLOSURE, 0, 0), Abc(MOVE, 0, 0, 0), kReturn}, 1),
       "JMP: branches into the middle of an instruction"},
      {"jump onto a block number", LongSetList(1), "JMP: branches into the middle of an instruction"},
      {"comparison without its jump", Function({Abc(EQ, 0, 0, 1), Abc(MOVE, 0, 0, 0), kReturn}),
       "EQ: not followed by a jump"},
      {"comparison of 2", Function({Abc(EQ, 2, 0, 1), AsBx(JMP, 0, 0), kReturn}), "EQ: condition is not 0 or 1"},
      {"FORLOOP without FORPREP", ForLoopWithoutPrep(), "FORLOOP: not paired with a FORPREP"},
      {"FORPREP without FORLOOP", Function({AsBx(FORPREP, 0, 0), kReturn}).Stack(4),
       "FORPREP: not paired with a FORLOOP"},
      {"body writes the loop counter", Loop({}, {ABx(LOADK, 1, 0)}), "LOADK: changes the control registers of a loop"},
      {"body calls from the loop's registers", Loop({}, {Abc(CALL, 2, 1, 1)}),
       "CALL: changes the control registers of a loop"},
      {"jump into a loop body", Loop({AsBx(JMP, 0, 1)}, {Abc(MOVE, 4, 4, 0)}), "JMP: jumps into a loop"},
      {"skip over FORPREP", Loop({Abc(LOADBOOL, 4, 0, 1)}, {Abc(MOVE, 4, 4, 0)}), "LOADBOOL: jumps into a loop"},
      {"TFORLOOP without the jump into its loop",
       Function({kLoadTwoNil, Abc(TFORLOOP, 0, 0, 1), AsBx(JMP, 0, -2), kReturn}).Stack(6),
       "TFORLOOP: not paired with the jump into its loop"},
      {"loop inside a loop on the same registers", Loop({}, {AsBx(FORPREP, 0, 0), AsBx(FORLOOP, 0, -1)}),
       "FORPREP: loop shares the registers of the loop around it"},
      {"register out of range", Function({Abc(MOVE, 2, 0, 0), kReturn}), "MOVE: register out of range"},
      {"operand register out of range", Function({Abc(MOVE, 0, 2, 0), kReturn}), "MOVE: operand out of range"},
      {"unused operand set", Function({Abc(MOVE, 0, 1, 1), kReturn}), "MOVE: operand out of range"},
      {"constant out of range", Function({ABx(LOADK, 0, 1), kReturn}).K({1.0}), "LOADK: constant out of range"},
      {"RK constant out of range", Function({Abc(ADD, 0, kConstant + 1, 0), kReturn}).K({1.0}),
       "ADD: operand out of range"},
      {"global named by a number", Function({ABx(GETGLOBAL, 0, 0), kReturn}).K({1.0}),
       "GETGLOBAL: global name is not a string constant"},
      {"upvalue out of range", Function({Abc(GETUPVAL, 0, 0, 0), kReturn}), "GETUPVAL: upvalue out of range"},
      {"main function with upvalues", Function({kReturn}).Upvalues(1), "main function with upvalues"},
      {"closure of no function", Function({ABx(CLOSURE, 0, 0), kReturn}), "CLOSURE: no such function"},
      {"capture that is no capture", WithChild({ABx(CLOSURE, 0, 0), ABx(LOADK, 0, 0), kReturn}, 1),
       "CLOSURE: bad upvalue capture"},
      {"capture of an upvalue that is not there", WithChild({ABx(CLOSURE, 0, 0), Abc(GETUPVAL, 0, 0, 0), kReturn}, 1),
       "CLOSURE: bad upvalue capture"},
      {"capture words past the end", WithChild({ABx(CLOSURE, 0, 0), kReturn}, 2),
       "CLOSURE: runs past the end of the code"},
      {"VARARG outside a vararg function", Function({Abc(VARARG, 0, 2, 0), kReturn}).Vararg(0),
       "VARARG: not in a vararg function"},
      {"open results nothing takes", Function({Abc(VARARG, 0, 0, 0), Abc(MOVE, 0, 0, 0), kReturn}),
       "VARARG: leaves open results nothing takes"},
      {"open results nothing gave", Function({Abc(RETURN, 0, 0, 0), kReturn}),
       "RETURN: takes open results nothing gave"},
      {"call counting from above the results", Function({Abc(VARARG, 1, 0, 0), Abc(CALL, 1, 0, 1), kReturn}),
       "CALL: takes open results from below its base"},
      {"jump onto a taker of open results",
       Function({AsBx(JMP, 0, 1), Abc(VARARG, 1, 0, 0), Abc(RETURN, 0, 0, 0), kReturn}),
       "RETURN: takes open results nothing gave"},
      {"tail call returning elsewhere", Function({Abc(TAILCALL, 0, 1, 0), Abc(RETURN, 1, 0, 0), kReturn}),
       "TAILCALL: tail call not followed by its return"},
      {"tail call with fixed results", Function({Abc(TAILCALL, 0, 1, 2), Abc(RETURN, 0, 0, 0), kReturn}),
       "TAILCALL: tail call with a fixed result count"},
      {"block number of 3", Function({Abc(NEWTABLE, 0, 0, 0), Abc(SETLIST, 0, 1, 0), 3, kReturn}),
       "SETLIST: bad block number"},
      {"SETLIST past its registers", Function({Abc(NEWTABLE, 0, 0, 0), Abc(SETLIST, 0, 2, 1), kReturn}),
       "SETLIST: items out of range"},
      {"table of 2^34 items", Function({Abc(NEWTABLE, 0, 511, 0), kReturn}), "NEWTABLE: table size out of range"},
      {"concatenation of one", Function({Abc(CONCAT, 0, 1, 1), kReturn}), "CONCAT: fewer than two operands"},
      {"opcode 40", Function({40, kReturn}), "unknown opcode: no such opcode"},
      {"nested function at fault", WithChild({kReturn}, 0, LoadBoolPastTheEnd().code),
       "instruction 1 of the function at line 3, LOADBOOL"},
  };
  for (const BadCode& c : cases) {
    const auto chunk = ChunkOf(c.function);
    std::string why;
    EXPECT_FALSE(luabc::Validate(chunk, &why)) << c.what;
    // Comparing the reason as well shows that the intended rule fired; a refusal alone could come
    // from a different one.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    LuaState L;
    // The same chunk must be stopped on the way scripts really take, before Lua gets to see it.
    EXPECT_EQ(LoadChunk(L, chunk.data(), chunk.size(), "=bad"), LUA_ERRSYNTAX) << c.what;
  }
}

// The templates of the cases above, well formed, load and run.
TEST(BytecodeVerify, WellFormedHandWrittenCodeRuns) {
  // These stay just inside the rules: the loop bodies touch R4 and up, not the control registers;
  // the CLOSURE has the one capture word its child needs; and the open results of VARARG are taken
  // by the RETURN next to it.
  const Function cases[] = {
      Loop({}, {Abc(MOVE, 4, 3, 0)}),
      Loop({}, {Abc(CALL, 4, 1, 1)}),
      WithChild({ABx(CLOSURE, 1, 0), Abc(MOVE, 0, 0, 0), Abc(RETURN, 1, 2, 0), kReturn}, 1),
      Function({Abc(NEWTABLE, 0, 0, 0), Abc(LOADNIL, 1, 1, 0), Abc(SETLIST, 0, 1, 1), Abc(RETURN, 0, 2, 0), kReturn}),
      Function({Abc(VARARG, 0, 0, 0), Abc(RETURN, 0, 0, 0), kReturn}),
  };
  for (const Function& f : cases) {
    const auto chunk = ChunkOf(f);
    std::string why;
    EXPECT_TRUE(luabc::Validate(chunk, &why)) << why;
  }
  // Not all of the cases are run. The second, for one, calls R4, into which nothing has put a
  // function, so it is only validated.
  EXPECT_EQ(LoadAndRun(ChunkOf(cases[0])), "");
  EXPECT_EQ(LoadAndRun(ChunkOf(cases[2])), "function");
  EXPECT_EQ(LoadAndRun(ChunkOf(cases[3])), "table");
}

// Every script of the demo content and of the tests, compiled by luac5.1
// with and without debug information, passes and runs as its source does.
TEST(BytecodeVerify, EverythingLuacCompiledPasses) {
  std::size_t seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(GX_TEST_LUAC_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    // Counted so that an empty or misplaced corpus folder fails the test below; the loop alone
    // would pass with no files.
    ++seen;
    const std::string bytes = ReadFile(entry.path());
    const std::vector<std::uint8_t> chunk(bytes.begin(), bytes.end());
    std::string why;
    EXPECT_TRUE(luabc::Validate(chunk, &why)) << entry.path() << ": " << why;
    std::vector<std::uint8_t> narrow;
    EXPECT_TRUE(luabc::Translate(chunk, 4, narrow, &why)) << entry.path() << ": " << why;
    // Translated output has to pass the same check as its input, since a 32-bit chunk goes through
    // it again when it is loaded.
    EXPECT_TRUE(luabc::Validate(narrow, &why)) << entry.path() << ": " << why;
  }
  EXPECT_GT(seen, 30u);  // the content, the test scripts and the generated ones, twice each

  const std::string source = ReadFile(fs::path(GX_TEST_SCRIPT_DATA) / "codegen.lua");
  // Runs a chunk for one result and gives it as text. The source and the compiled forms get the
  // same chunk name, so that a name in the result cannot make them differ.
  const auto run = [](const std::vector<std::uint8_t>& bytes) {
    LuaState L;
    if (LoadChunk(L, bytes.data(), bytes.size(), "=codegen") != 0 || lua_pcall(L, 0, 1, 0) != 0)
      return std::string("error: ") + lua_tostring(L, -1);
    return std::string(lua_tostring(L, -1));
  };
  const std::string expected = run(BytesOf(source));
  // Pins the start of the real result. If the script failed in the same way in all forms,
  // comparing them with each other would still succeed.
  EXPECT_EQ(expected.substr(0, 9), ",38,41,14") << expected;
  // Running is checked on this one script, in both compiled forms, against what its source gives.
  for (const char* compiled : {"codegen.luac", "codegen.s.luac"}) {
    const std::string bytes = ReadFile(fs::path(GX_TEST_LUAC_CORPUS) / "tests" / compiled);
    EXPECT_EQ(run({bytes.begin(), bytes.end()}), expected) << compiled;
  }
}

}  // namespace
