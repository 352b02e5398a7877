// Walks a Lua 5.1 precompiled chunk field by field, checking every count and
// length against what is left, and writes it again with the size_t width
// asked for. The layout is the one of Lua 5.1's dump: a 12-byte header, then
// the main function: source, line range, four bytes of sizes, code,
// constants (nested functions among them) and debug information.
#include "script/bytecode.h"

#include <bit>
#include <cstring>

#include "script/bytecode_verify.h"

// Translation and validation share one path: Walk screens the header, lets a Walker parse the
// body, then hands the resulting Prototype tree to VerifyCode. The Walker moves a single read
// position forward and appends each accepted field to an output buffer when it has one. Input and
// output differ only in the width of string lengths and the header byte that states it. The
// caller's vector is replaced only after both the parse and the code check succeed.
static_assert(std::endian::native == std::endian::little,
              "chunks are little-endian; a big-endian host needs byte swapping here");

namespace luabc {
namespace {

// Header bytes 4..11 that we accept, the size_t width at [4] left open.
constexpr std::uint8_t kVersion = 0x51, kFormat = 0, kLittle = 1, kIntSize = 4, kInstructionSize = 4, kNumberSize = 8,
                       kFloatNumbers = 0;

// Lua 5.1 limits that its own loader and verifier rely on.
constexpr int kMaxStack = 250;      // MAXSTACK
constexpr int kVarargHasArg = 1;    // VARARG_HASARG
constexpr int kVarargNeedsArg = 4;  // VARARG_NEEDSARG
constexpr std::uint32_t kOpReturn = 30;
constexpr std::uint32_t kOpcodeMask = 0x3F;

// These are Lua's own type tags; 2 is light userdata, which a dump does not contain.
enum ConstantType : std::uint8_t { kNil = 0, kBoolean = 1, kNumber = 3, kString = 4 };

// Serves one chunk: Chunk() runs once, and Main() is complete only when it returned true. The
// input is viewed, not copied, so it must outlive the walker.
class Walker {
 public:
  Walker(std::span<const std::uint8_t> in, int inSizeT, std::vector<std::uint8_t>* out, int outSizeT)
      : in_(in), inSizeT_(inSizeT), out_(out), outSizeT_(outSizeT) {}

  bool Chunk() {
    if (in_.size() < kHeaderSize) return Fail("truncated header");
    std::uint8_t header[kHeaderSize];
    std::memcpy(header, in_.data(), kHeaderSize);
    // Byte 8 states the size_t width, so it must match what SizeT() writes. Walk has already
    // checked the other layout bytes.
    header[8] = std::uint8_t(outSizeT_);
    Emit(header, kHeaderSize);
    pos_ = kHeaderSize;
    return Function(1, main_);
  }

  const Prototype& Main() const { return main_; }

  const std::string& Error() const { return error_; }

 private:
  // Keeps the first reason and returns false, so a check can fail and leave in one statement.
  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  std::size_t Left() const { return in_.size() - pos_; }

  void Emit(const void* bytes, std::size_t n) {
    if (out_ && n) {
      const std::size_t at = out_->size();
      out_->resize(at + n);
      std::memcpy(out_->data() + at, bytes, n);
    }
  }

  bool Copy(std::size_t n, const char* what) {
    // Comparing with what is left, instead of adding to pos_, cannot overflow and keeps pos_
    // within the input, which Left() relies on.
    if (n > Left()) return Fail(what);
    Emit(in_.data() + pos_, n);
    pos_ += n;
    return true;
  }

  bool Byte(std::uint8_t& v) {
    if (Left() < 1) return Fail("truncated function");
    v = in_[pos_];
    return Copy(1, "truncated function");
  }

  // An int that Lua reads with LoadInt: negative values are refused there too.
  bool Int(std::int32_t& v, const char* what) {
    if (Left() < 4) return Fail(what);
    std::memcpy(&v, in_.data() + pos_, 4);
    // Refusing negatives here lets callers turn counts into std::size_t without getting huge
    // values.
    if (v < 0) return Fail("bad integer");
    return Copy(4, what);
  }

  // A count of `elementSize`-byte items that must fit in what is left.
  bool Count(std::int32_t& n, std::size_t minElementSize, const char* what) {
    if (!Int(n, what)) return false;
    // The product is taken in 64 bits so it cannot wrap. A count of 1000 four-byte instructions
    // needs 4000 bytes after the count itself; with 3999 left it fails before anything is
    // allocated for it.
    if (std::uint64_t(n) * minElementSize > Left()) return Fail(what);
    return true;
  }

  bool SizeT(std::uint64_t& v) {
    if (Left() < std::size_t(inSizeT_)) return Fail("truncated string");
    // Cleared first because a four-byte length fills only the low half. Length 5 read from four
    // bytes is thus written to an eight-byte layout as 5 followed by seven zero bytes.
    v = 0;
    std::memcpy(&v, in_.data() + pos_, std::size_t(inSizeT_));
    pos_ += std::size_t(inSizeT_);
    // Narrowing keeps only the low four bytes, so a larger length would be cut to a wrong one.
    if (outSizeT_ == 4 && v > 0xFFFFFFFFu) return Fail("string too long for the target layout");
    Emit(&v, std::size_t(outSizeT_));
    return true;
  }

  // Lua loads a zero length as a null string: fine for a source, fatal later
  // for a constant or a name, so those must have text.
  bool String(bool mayBeNull) {
    std::uint64_t n = 0;
    if (!SizeT(n)) return false;
    // Lua's dump counts the closing zero byte, so an empty text has length 1 and 0 can only mean
    // no string at all.
    if (n == 0) return mayBeNull ? true : Fail("missing string");
    if (n > Left()) return Fail("truncated string");
    return Copy(std::size_t(n), "truncated string");
  }

  // Reads the fields in dump order, which cannot be rearranged, and calls itself for nested
  // functions; the depth limit bounds that recursion. `proto` keeps what VerifyCode needs, while
  // constant values and debug names are only copied through.
  bool Function(int depth, Prototype& proto) {
    if (depth > kMaxNesting) return Fail("functions nested too deep");
    std::int32_t lineDefined, lastLine;
    std::uint8_t nups, numParams, isVararg, maxStack;
    if (!String(true) || !Int(lineDefined, "truncated function") || !Int(lastLine, "truncated function") ||
        !Byte(nups) || !Byte(numParams) || !Byte(isVararg) || !Byte(maxStack))
      return false;
    proto.lineDefined = lineDefined;
    proto.upvalues = nups;
    proto.parameters = numParams;
    proto.varargFlags = isVararg;
    proto.maxStack = maxStack;
    if (maxStack > kMaxStack) return Fail("stack too large");
    // The flag's value is 1, so the mask adds one register for the hidden `arg` table: two
    // parameters with that flag need a stack of at least 3.
    if (numParams + (isVararg & kVarargHasArg) > maxStack) return Fail("bad parameter count");
    if ((isVararg & kVarargNeedsArg) && !(isVararg & kVarargHasArg)) return Fail("bad vararg flags");

    std::int32_t codeSize;
    if (!Count(codeSize, kInstructionSize, "truncated code")) return false;
    // Must come before the peek at the last instruction, whose offset is computed from codeSize -
    // 1.
    if (codeSize == 0) return Fail("empty code");
    std::uint32_t last;
    std::memcpy(&last, in_.data() + pos_ + std::size_t(codeSize - 1) * 4, 4);
    if ((last & kOpcodeMask) != kOpReturn) return Fail("code does not end in a return");
    proto.code.resize(std::size_t(codeSize));
    std::memcpy(proto.code.data(), in_.data() + pos_, std::size_t(codeSize) * 4);
    if (!Copy(std::size_t(codeSize) * kInstructionSize, "truncated code")) return false;

    std::int32_t constants;
    // The smallest constant is a nil, a type byte alone, hence a minimum of one byte per item.
    if (!Count(constants, 1, "truncated constants")) return false;
    for (std::int32_t k = 0; k < constants; ++k) {
      std::uint8_t type;
      if (!Byte(type)) return false;
      proto.constantTypes.push_back(type);
      switch (type) {
        case kNil:
          break;
        case kBoolean: {
          std::uint8_t b;
          if (!Byte(b)) return false;
          break;
        }
        case kNumber:
          if (!Copy(kNumberSize, "truncated constants")) return false;
          break;
        case kString:
          if (!String(false)) return false;
          break;
        default:
          return Fail("bad constant type");
      }
    }
    std::int32_t functions;
    if (!Count(functions, 1, "truncated functions")) return false;
    // One at a time: the count is not trusted until each function has parsed.
    for (std::int32_t k = 0; k < functions; ++k) {
      Prototype child;
      if (!Function(depth + 1, child)) return false;
      proto.functions.push_back(std::move(child));
    }

    std::int32_t lines;
    if (!Count(lines, 4, "truncated line information")) return false;
    // A stripped chunk has no line entries; otherwise there is one for each instruction.
    if (lines != 0 && lines != codeSize) return Fail("line information does not match code");
    if (!Copy(std::size_t(lines) * 4, "truncated line information")) return false;

    std::int32_t locals;
    if (!Count(locals, 1, "truncated local names")) return false;
    for (std::int32_t k = 0; k < locals; ++k) {
      std::int32_t startPc, endPc;
      if (!String(false) || !Int(startPc, "truncated local names") || !Int(endPc, "truncated local names"))
        return false;
    }
    std::int32_t upvalues;
    if (!Count(upvalues, 1, "truncated upvalue names")) return false;
    // Names may be stripped too, but a partial list is refused.
    if (upvalues != 0 && upvalues != nups) return Fail("upvalue names do not match");
    for (std::int32_t k = 0; k < upvalues; ++k)
      if (!String(false)) return false;
    return true;
  }

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  int inSizeT_;
  std::vector<std::uint8_t>* out_;
  int outSizeT_;
  std::string error_;
  Prototype main_;
};

bool Walk(std::span<const std::uint8_t> chunk, int targetSizeT, std::vector<std::uint8_t>* out, std::string* error) {
  const int width = DeclaredSizeT(chunk);
  const char* why = nullptr;
  // The order matters for the message: DeclaredSizeT gives 0 for short input and bad headers
  // alike, so the more specific reasons are tested first.
  if (!IsPrecompiled(chunk))
    why = "not a precompiled chunk";
  else if (chunk.size() < kHeaderSize)
    why = "truncated header";
  else if (width == 0)
    why = "unsupported header";
  else if (targetSizeT != 4 && targetSizeT != 8)
    why = "unsupported target layout";
  if (why) {
    if (error) *error = why;
    return false;
  }
  std::vector<std::uint8_t> bytes;
  // Widening adds four bytes per string. A 4000-byte chunk reserves 5000, room for 250 strings;
  // with more the vector simply grows.
  if (out) bytes.reserve(chunk.size() + chunk.size() / 4);
  Walker walker(chunk, width, out ? &bytes : nullptr, targetSizeT);
  if (!walker.Chunk()) {
    if (error) *error = walker.Error();
    return false;
  }
  std::string badCode;
  // Runs after the walk because it needs the whole function tree, with the code and constant types
  // of nested functions.
  if (!VerifyCode(walker.Main(), &badCode)) {
    if (error) *error = badCode;
    return false;
  }
  if (out) *out = std::move(bytes);
  return true;
}

}  // namespace

// Decides by the first byte alone, as Lua's loader does, so a damaged signature is reported as a
// bad chunk and not taken for source text.
bool IsPrecompiled(std::span<const std::uint8_t> bytes) { return !bytes.empty() && bytes[0] == kSignature[0]; }

int DeclaredSizeT(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kSignature, 4) != 0) return 0;
  const std::uint8_t* h = bytes.data();
  if (h[4] != kVersion || h[5] != kFormat || h[6] != kLittle || h[7] != kIntSize || h[9] != kInstructionSize ||
      h[10] != kNumberSize || h[11] != kFloatNumbers)
    return 0;
  // Width is the one layout byte with two accepted values; 0 stands for every header that is not
  // supported.
  return (h[8] == 4 || h[8] == 8) ? h[8] : 0;
}

bool Translate(std::span<const std::uint8_t> chunk, int targetSizeT, std::vector<std::uint8_t>& out,
               std::string* error) {
  return Walk(chunk, targetSizeT, &out, error);
}

bool Validate(std::span<const std::uint8_t> chunk, std::string* error) {
  // Using the chunk's own width means no string length can fail to fit. A header without a usable
  // width is refused in Walk before any parsing, so the 8 is never used as a layout.
  return Walk(chunk, DeclaredSizeT(chunk) ? DeclaredSizeT(chunk) : 8, nullptr, error);
}

}  // namespace luabc
