// The rules below are the ones luac5.1's code generator keeps (lcode.c,
// lparser.c), written as checks over each function:
//
// - Decoding: CLOSURE is followed by one capture word per upvalue of its
//   function and SETLIST with C = 0 by its block number; no branch may land
//   on those words, and the last instruction is a RETURN.
// - Operands: registers below the function's stack size, constants and
//   upvalues that exist, unused operands zero, booleans and conditions 0 or 1.
// - Branches: jumps and skips land on an instruction; the comparisons and
//   tests are followed by the JMP they skip or take.
// - Open results: a call or VARARG that leaves all its results on the stack
//   is followed at once by the call, return or SETLIST that takes them, and
//   nothing else takes open results.
// - Loops: FORPREP and FORLOOP (the JMP before a generic loop and TFORLOOP
//   with its JMP back) come in pairs around the body; nothing jumps into a
//   body from outside; the body leaves the three control registers alone,
//   so FORLOOP only ever sees the numbers FORPREP made.
#include "script/bytecode_verify.h"

#include <algorithm>

namespace luabc {
namespace {

enum Op : std::uint32_t {
  kMove,
  kLoadK,
  kLoadBool,
  kLoadNil,
  kGetUpval,
  kGetGlobal,
  kGetTable,
  kSetGlobal,
  kSetUpval,
  kSetTable,
  kNewTable,
  kSelf,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,
  kUnm,
  kNot,
  kLen,
  kConcat,
  kJmp,
  kEq,
  kLt,
  kLe,
  kTest,
  kTestSet,
  kCall,
  kTailCall,
  kReturn,
  kForLoop,
  kForPrep,
  kTForLoop,
  kSetList,
  kClose,
  kClosure,
  kVararg,
  kOpCount
};

constexpr const char* kOpNames[kOpCount] = {
    "MOVE",     "LOADK",    "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
    "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",    "ADD",      "SUB",       "MUL",      "DIV",
    "MOD",      "POW",      "UNM",      "NOT",     "LEN",      "CONCAT",    "JMP",      "EQ",
    "LT",       "LE",       "TEST",     "TESTSET", "CALL",     "TAILCALL",  "RETURN",   "FORLOOP",
    "FORPREP",  "TFORLOOP", "SETLIST",  "CLOSE",   "CLOSURE",  "VARARG"};

// What the B and C fields of an ABC instruction hold, as in Lua's opcode
// table: unused (must be 0), a plain number, a register, a register or
// constant (RK).
enum Arg : std::uint8_t { kNone, kNumber, kReg, kRegOrConst };

struct Operands {
  Arg b, c;
};

constexpr Operands kOperands[kOpCount] = {
    {kReg, kNone},               // MOVE
    {kNone, kNone},              // LOADK (Bx)
    {kNumber, kNumber},          // LOADBOOL
    {kReg, kNone},               // LOADNIL
    {kNumber, kNone},            // GETUPVAL
    {kNone, kNone},              // GETGLOBAL (Bx)
    {kReg, kRegOrConst},         // GETTABLE
    {kNone, kNone},              // SETGLOBAL (Bx)
    {kNumber, kNone},            // SETUPVAL
    {kRegOrConst, kRegOrConst},  // SETTABLE
    {kNumber, kNumber},          // NEWTABLE
    {kReg, kRegOrConst},         // SELF
    {kRegOrConst, kRegOrConst},  // ADD
    {kRegOrConst, kRegOrConst},  // SUB
    {kRegOrConst, kRegOrConst},  // MUL
    {kRegOrConst, kRegOrConst},  // DIV
    {kRegOrConst, kRegOrConst},  // MOD
    {kRegOrConst, kRegOrConst},  // POW
    {kReg, kNone},               // UNM
    {kReg, kNone},               // NOT
    {kReg, kNone},               // LEN
    {kReg, kReg},                // CONCAT
    {kNone, kNone},              // JMP (sBx)
    {kRegOrConst, kRegOrConst},  // EQ
    {kRegOrConst, kRegOrConst},  // LT
    {kRegOrConst, kRegOrConst},  // LE
    {kNone, kNumber},            // TEST
    {kReg, kNumber},             // TESTSET
    {kNumber, kNumber},          // CALL
    {kNumber, kNumber},          // TAILCALL
    {kNumber, kNone},            // RETURN
    {kNone, kNone},              // FORLOOP (sBx)
    {kNone, kNone},              // FORPREP (sBx)
    {kNone, kNumber},            // TFORLOOP
    {kNumber, kNumber},          // SETLIST
    {kNone, kNone},              // CLOSE
    {kNone, kNone},              // CLOSURE (Bx)
    {kNumber, kNone},            // VARARG
};

constexpr int kMaxArgSBx = 131071;  // sBx is Bx minus this
constexpr std::uint32_t kBitRK = 256;
constexpr std::uint32_t kMaxArgC = 511;
constexpr std::uint64_t kFieldsPerFlush = 50;
constexpr std::uint8_t kVarargIsVararg = 2, kVarargNeedsArg = 4;
constexpr std::uint8_t kStringConstant = 4;  // LUA_TSTRING
constexpr int kAllAbove = 1 << 20;           // "and every register above" as the end of a span

struct Instruction {
  std::uint32_t op, a, b, c, bx;
  int sbx;
};

Instruction Decode(std::uint32_t word) {
  const std::uint32_t bx = word >> 14;
  return {word & 0x3F, (word >> 6) & 0xFF, word >> 23, (word >> 14) & 0x1FF, bx, int(bx) - kMaxArgSBx};
}

bool IsAbc(std::uint32_t op) {
  return op != kLoadK && op != kGetGlobal && op != kSetGlobal && op != kClosure && op != kJmp && op != kForLoop &&
         op != kForPrep;
}

// Comparisons and tests: they take or skip the JMP that follows them.
bool IsTest(std::uint32_t op) {
  return op == kEq || op == kLt || op == kLe || op == kTest || op == kTestSet || op == kTForLoop;
}

// A table size as NEWTABLE holds it ("floating point byte").
std::uint64_t TableSize(std::uint32_t x) {
  const std::uint32_t e = (x >> 3) & 31;
  return e == 0 ? x : std::uint64_t((x & 7) + 8) << (e - 1);
}

struct Span {
  int lo, hi;  // registers lo..hi
  bool Meets(int from, int to) const { return lo <= hi && lo <= to && from <= hi; }
};

// Registers an instruction may change; a call changes every register from
// its base up (the callee's frame starts there).
int Writes(const Instruction& i, Span out[2]) {
  const int a = int(i.a), b = int(i.b), c = int(i.c);
  switch (i.op) {
    case kSetGlobal:
    case kSetUpval:
    case kSetTable:
    case kJmp:
    case kEq:
    case kLt:
    case kLe:
    case kTest:
    case kReturn:
    case kSetList:
    case kClose:
      return 0;
    case kLoadNil:
      out[0] = {a, b};
      return 1;
    case kSelf:
      out[0] = {a, a + 1};
      return 1;
    case kConcat:  // the operands are concatenated in place
      out[0] = {a, a};
      out[1] = {b, c};
      return 2;
    case kCall:
    case kTailCall:
      out[0] = {a, kAllAbove};
      return 1;
    case kVararg:
      out[0] = {a, b == 0 ? kAllAbove : a + b - 2};
      return 1;
    case kForLoop:
      out[0] = {a, a + 3};
      return 1;
    case kTForLoop:
      out[0] = {a + 2, kAllAbove};
      return 1;
    default:
      out[0] = {a, a};
      return 1;
  }
}

struct Loop {
  int p;         // FORPREP, or the JMP into a generic loop
  int q;         // FORLOOP or TFORLOOP
  int end;       // last instruction of the loop: q, or the JMP back after TFORLOOP
  int a;         // base of the three control registers
  bool numeric;  // FORLOOP: entered only through its FORPREP
  int parent = -1;
  bool Holds(int pc) const { return p < pc && pc <= end; }
};

class FunctionCheck {
 public:
  FunctionCheck(const Prototype& f, std::string& error) : f_(f), n_(int(f.code.size())), error_(error) {}

  bool Run() { return DecodeAll() && CheckOperands() && CheckBranches() && CheckOpenResults() && CheckLoops(); }

 private:
  Instruction At(int pc) const { return Decode(f_.code[std::size_t(pc)]); }

  bool Fail(int pc, const char* why) {
    const std::uint32_t op = pc < n_ ? At(pc).op : kOpCount;
    error_ = "bad code (instruction " + std::to_string(pc + 1) + " of " +
             (f_.lineDefined == 0 ? std::string("the main function")
                                  : "the function at line " + std::to_string(f_.lineDefined)) +
             ", " + (op < kOpCount ? kOpNames[op] : "unknown opcode") + ": " + why + ")";
    return false;
  }

  bool Register(int r) const { return r >= 0 && r < int(f_.maxStack); }
  bool Constant(std::uint32_t k) const { return k < f_.constantTypes.size(); }

  bool Operand(Arg kind, std::uint32_t v) const {
    switch (kind) {
      case kNone:
        return v == 0;
      case kNumber:
        return true;
      case kReg:
        return Register(int(v));
      case kRegOrConst:
        return (v & kBitRK) ? Constant(v & ~kBitRK) : Register(int(v));
    }
    return false;
  }

  bool DecodeAll() {
    isStart_.assign(std::size_t(n_), 0);
    for (int pc = 0; pc < n_;) {
      const Instruction i = At(pc);
      if (i.op >= kOpCount) return Fail(pc, "no such opcode");
      int width = 1;
      if (i.op == kClosure) {
        if (i.bx >= f_.functions.size()) return Fail(pc, "no such function");
        width += f_.functions[i.bx].upvalues;
      } else if (i.op == kSetList && i.c == 0) {
        width = 2;
      }
      if (width > n_ - pc) return Fail(pc, "runs past the end of the code");
      isStart_[std::size_t(pc)] = 1;
      starts_.push_back(pc);
      pc += width;
    }
    if (starts_.empty() || At(starts_.back()).op != kReturn)
      return Fail(starts_.empty() ? 0 : starts_.back(), "code does not end in a return");
    return true;
  }

  bool CheckOperands() {
    for (int pc : starts_)
      if (!CheckOperands(pc)) return false;
    return true;
  }

  bool CheckOperands(int pc) {
    const Instruction i = At(pc);
    const int a = int(i.a), b = int(i.b), c = int(i.c);
    if (IsAbc(i.op) && (!Operand(kOperands[i.op].b, i.b) || !Operand(kOperands[i.op].c, i.c)))
      return Fail(pc, "operand out of range");
    if (i.op == kEq || i.op == kLt || i.op == kLe) {
      if (a > 1) return Fail(pc, "condition is not 0 or 1");
    } else if (i.op == kJmp) {
      if (a != 0) return Fail(pc, "operand out of range");
    } else if (!Register(a)) {
      return Fail(pc, "register out of range");
    }
    switch (i.op) {
      case kLoadK:
        if (!Constant(i.bx)) return Fail(pc, "constant out of range");
        break;
      case kGetGlobal:
      case kSetGlobal:
        if (!Constant(i.bx) || f_.constantTypes[i.bx] != kStringConstant)
          return Fail(pc, "global name is not a string constant");
        break;
      case kLoadBool:
        if (b > 1 || c > 1) return Fail(pc, "boolean or skip is not 0 or 1");
        break;
      case kLoadNil:
        if (b < a) return Fail(pc, "empty register range");
        break;
      case kGetUpval:
      case kSetUpval:
        if (b >= int(f_.upvalues)) return Fail(pc, "upvalue out of range");
        break;
      case kSelf:
        if (!Register(a + 1)) return Fail(pc, "register out of range");
        break;
      case kConcat:
        if (b >= c) return Fail(pc, "fewer than two operands");
        break;
      case kTest:
      case kTestSet:
        if (c > 1) return Fail(pc, "condition is not 0 or 1");
        break;
      case kCall:
      case kTailCall:
        if (b > 0 && !Register(a + b - 1)) return Fail(pc, "arguments out of range");
        if (i.op == kCall && c > 1 && !Register(a + c - 2)) return Fail(pc, "results out of range");
        if (i.op == kTailCall && c != 0) return Fail(pc, "tail call with a fixed result count");
        break;
      case kReturn:
        if (b > 1 && !Register(a + b - 2)) return Fail(pc, "results out of range");
        break;
      case kForLoop:
      case kForPrep:
        if (!Register(a + 3)) return Fail(pc, "loop registers out of range");
        break;
      case kTForLoop:
        // The iterator is called three registers up, with two arguments.
        if (c < 1 || !Register(a + 2 + c) || !Register(a + 5)) return Fail(pc, "loop registers out of range");
        break;
      case kSetList:
        if (b > 0 && !Register(a + b)) return Fail(pc, "items out of range");
        if (c == 0) {
          // Only block numbers too large for C are written apart, and every
          // item flushed before takes an instruction of its own.
          const std::uint32_t block = f_.code[std::size_t(pc) + 1];
          if (block <= kMaxArgC || std::uint64_t(block - 1) * kFieldsPerFlush >= std::uint64_t(n_))
            return Fail(pc, "bad block number");
        }
        break;
      case kNewTable:
        // Each array item and field of a constructor takes an instruction.
        if (TableSize(i.b) > 2 * std::uint64_t(n_) + 16 || TableSize(i.c) > 2 * std::uint64_t(n_) + 16)
          return Fail(pc, "table size out of range");
        break;
      case kClosure:
        for (int k = 1; k <= int(f_.functions[i.bx].upvalues); ++k) {
          const Instruction capture = At(pc + k);
          const bool local = capture.op == kMove && Register(int(capture.b));
          const bool outer = capture.op == kGetUpval && capture.b < f_.upvalues;
          if (!(local || outer) || capture.a != 0 || capture.c != 0) return Fail(pc, "bad upvalue capture");
        }
        break;
      case kVararg:
        if (!(f_.varargFlags & kVarargIsVararg) || (f_.varargFlags & kVarargNeedsArg))
          return Fail(pc, "not in a vararg function");
        if (b > 1 && !Register(a + b - 2)) return Fail(pc, "results out of range");
        break;
      default:
        break;
    }
    return true;
  }

  bool Branch(int from, int to) {
    if (to < 0 || to >= n_) return Fail(from, "branches outside the code");
    if (!isStart_[std::size_t(to)]) return Fail(from, "branches into the middle of an instruction");
    branches_.push_back({from, to});
    return true;
  }

  bool CheckBranches() {
    for (int pc : starts_) {
      const Instruction i = At(pc);
      if (i.op == kJmp || i.op == kForPrep || i.op == kForLoop) {
        if (!Branch(pc, pc + 1 + i.sbx)) return false;
      } else if (IsTest(i.op)) {
        if (pc + 1 >= n_ || !isStart_[std::size_t(pc) + 1] || At(pc + 1).op != kJmp)
          return Fail(pc, "not followed by a jump");
        if (!Branch(pc, pc + 2)) return false;
      } else if (i.op == kLoadBool && i.c == 1) {
        if (!Branch(pc, pc + 2)) return false;
      }
    }
    isTarget_.assign(std::size_t(n_), 0);
    for (const auto& [from, to] : branches_) isTarget_[std::size_t(to)] = 1;
    return true;
  }

  static bool LeavesOpenResults(const Instruction& i) {
    return (i.op == kCall && i.c == 0) || (i.op == kVararg && i.b == 0) || i.op == kTailCall;
  }

  static bool TakesOpenResults(const Instruction& i) {
    return (i.op == kCall || i.op == kTailCall || i.op == kReturn || i.op == kSetList) && i.b == 0;
  }

  // The taker counts its values from its base to the top the giver left,
  // so it must sit below the giver (a call and SETLIST one above their base).
  bool CheckOpenResults() {
    for (std::size_t k = 0; k < starts_.size(); ++k) {
      const int pc = starts_[k];
      const Instruction i = At(pc);
      if (TakesOpenResults(i)) {
        const bool given = k > 0 && LeavesOpenResults(At(starts_[k - 1]));
        const std::uint32_t top = given ? At(starts_[k - 1]).a : 0;
        const bool below = i.op == kReturn ? i.a <= top : i.a < top;
        if (!given || isTarget_[std::size_t(pc)]) return Fail(pc, "takes open results nothing gave");
        if (!below) return Fail(pc, "takes open results from below its base");
      }
      if (LeavesOpenResults(i)) {
        const bool taken = k + 1 < starts_.size() && TakesOpenResults(At(starts_[k + 1]));
        if (!taken) return Fail(pc, "leaves open results nothing takes");
        const Instruction next = At(starts_[k + 1]);
        if (i.op == kTailCall && (next.op != kReturn || next.a != i.a))
          return Fail(pc, "tail call not followed by its return");
      }
    }
    return true;
  }

  bool FindLoops() {
    for (int pc : starts_) {
      const Instruction i = At(pc);
      if (i.op == kForPrep) {
        const int q = pc + 1 + i.sbx;
        const Instruction end = At(q);
        if (q <= pc || end.op != kForLoop || end.a != i.a || q + 1 + end.sbx != pc + 1)
          return Fail(pc, "not paired with a FORLOOP");
        loops_.push_back({pc, q, q, int(i.a), true});
      } else if (i.op == kForLoop) {
        const int p = pc + i.sbx;  // the instruction before the jump's target
        if (p < 0 || !isStart_[std::size_t(p)] || At(p).op != kForPrep) return Fail(pc, "not paired with a FORPREP");
      } else if (i.op == kTForLoop) {
        const int p = pc + 1 + At(pc + 1).sbx;  // the back jump lands after the JMP into the loop
        if (p < 0 || p >= pc || !isStart_[std::size_t(p)] || At(p).op != kJmp || p + 1 + At(p).sbx != pc)
          return Fail(pc, "not paired with the jump into its loop");
        loops_.push_back({p, pc, pc + 1, int(i.a), false});
      }
    }
    std::sort(loops_.begin(), loops_.end(), [](const Loop& x, const Loop& y) { return x.p < y.p; });
    // Loops nest; an inner loop keeps its control registers above the outer's.
    std::vector<int> open;
    for (int k = 0; k < int(loops_.size()); ++k) {
      Loop& loop = loops_[std::size_t(k)];
      while (!open.empty() && loops_[std::size_t(open.back())].end < loop.p) open.pop_back();
      if (!open.empty()) {
        const Loop& outer = loops_[std::size_t(open.back())];
        if (loop.end >= outer.end) return Fail(loop.p, "loop overlaps another");
        if (loop.a < outer.a + 3) return Fail(loop.p, "loop shares the registers of the loop around it");
        loop.parent = open.back();
      }
      open.push_back(k);
    }
    return true;
  }

  bool CheckLoops() {
    if (!FindLoops()) return false;
    if (loops_.empty()) return true;
    // The innermost loop of each instruction; outer loops are filled first.
    innermost_.assign(std::size_t(n_), -1);
    for (int k = 0; k < int(loops_.size()); ++k)
      for (int pc = loops_[std::size_t(k)].p + 1; pc <= loops_[std::size_t(k)].end; ++pc)
        innermost_[std::size_t(pc)] = k;

    // Falling through never enters a loop: the instruction before a body
    // is its FORPREP or JMP. Branches enter only at the loop instruction.
    for (const auto& [from, to] : branches_) {
      for (int k = innermost_[std::size_t(to)]; k >= 0 && !loops_[std::size_t(k)].Holds(from);
           k = loops_[std::size_t(k)].parent) {
        const Loop& loop = loops_[std::size_t(k)];
        const bool throughPrep = from == loop.p && to == loop.q;
        if (!throughPrep && (loop.numeric || to != loop.q)) return Fail(from, "jumps into a loop");
      }
    }
    for (int pc : starts_) {
      Span spans[2];
      const int count = Writes(At(pc), spans);
      for (int k = innermost_[std::size_t(pc)]; k >= 0; k = loops_[std::size_t(k)].parent) {
        const Loop& loop = loops_[std::size_t(k)];
        if (pc == loop.q) continue;  // the loop instruction itself
        for (int s = 0; s < count; ++s)
          if (spans[s].Meets(loop.a, loop.a + 2)) return Fail(pc, "changes the control registers of a loop");
      }
    }
    return true;
  }

  const Prototype& f_;
  int n_;
  std::string& error_;
  std::vector<int> starts_;            // where each instruction starts, in order
  std::vector<std::uint8_t> isStart_;  // per code word
  std::vector<std::uint8_t> isTarget_;
  struct Edge {
    int from, to;
  };
  std::vector<Edge> branches_;  // every transfer but falling through
  std::vector<Loop> loops_;
  std::vector<int> innermost_;
};

bool VerifyFunction(const Prototype& f, std::string& error) {
  if (!FunctionCheck(f, error).Run()) return false;
  for (const Prototype& child : f.functions)
    if (!VerifyFunction(child, error)) return false;
  return true;
}

}  // namespace

bool VerifyCode(const Prototype& main, std::string* error) {
  std::string why;
  if (main.upvalues != 0)
    why = "main function with upvalues";
  else if (VerifyFunction(main, why))
    return true;
  if (error) *error = why;
  return false;
}

}  // namespace luabc
