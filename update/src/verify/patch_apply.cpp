/*
 * Rebuilds a target file from an installed file's bytes and a zstd patch made against them.
 * ApplyPatch loads the base into memory and hands it to ApplyPatchTo, which opens the output and
 * lets Decompress stream the patch through the decoder. Each decoded piece is counted, written and
 * hashed in one pass, so the result need not be read again to be judged. Once the output has been
 * opened, it stays on disk only if its size and SHA-256 are the ones asked for; otherwise it is
 * removed.
 */
#include "update/patch_apply.h"

#include <zstd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace update {
namespace {

namespace fs = std::filesystem;

// zstd's bounds of a window: 1 KiB, and 2 GiB (base and target of at most
// kMaxPatchedFileSize each).
constexpr int kMinWindowLog = 10;
constexpr int kMaxWindowLog = 31;

struct FreeDCtx {
  void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};

// Returns false in every case, so that a caller can set the reason and leave in one statement; a
// null error drops the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The size is asked first, so a file above the limit is refused before memory is taken for it. A
// read that comes up short of that size fails too. An empty file gives an empty string, not
// nullopt.
std::optional<std::string> ReadWhole(const fs::path& file, std::uint64_t limit) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(static_cast<std::size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return data;
}

bool Decompress(std::string_view base, const fs::path& patch, std::ofstream& out, Sha256Stream& digest,
                std::uint64_t targetSize, std::string* error) {
  std::unique_ptr<ZSTD_DCtx, FreeDCtx> ctx(ZSTD_createDCtx());
  if (!ctx) return Fail(error, "cannot make a zstd context");
  // The decoder refuses a frame whose window is above its limit, so the limit is set to what base
  // and target together need.
  ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, PatchWindowLog(base.size(), targetSize));
  // zstd only refers to the prefix and does not copy it: the base's bytes must stay in place until
  // the frame is decoded.
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(ctx.get(), base.data(), base.size()))) {
    return Fail(error, "cannot use the installed file as the patch's base");
  }
  std::ifstream in(patch, std::ios::binary);
  if (!in) return Fail(error, "cannot read the patch");
  std::vector<char> input(ZSTD_DStreamInSize()), output(ZSTD_DStreamOutSize());
  std::uint64_t written = 0;
  // Starting at 1 makes an empty patch file end as "cut short" instead of passing as a finished
  // frame.
  std::size_t last = 1;  // 0 once a frame has ended
  // One call of the decoder: what it makes is counted against the target's
  // size, written and hashed. `made` is how many bytes it gave.
  const auto step = [&](ZSTD_inBuffer& source, std::size_t& made) {
    ZSTD_outBuffer sink{output.data(), output.size(), 0};
    last = ZSTD_decompressStream(ctx.get(), &sink, &source);
    if (ZSTD_isError(last)) return Fail(error, std::string("the patch does not apply: ") + ZSTD_getErrorName(last));
    made = sink.pos;
    written += sink.pos;
    // Counted before the write: with a target of 100 bytes and 90 written, a step that makes 20 is
    // refused and none of its bytes reach the file.
    if (written > targetSize)
      return Fail(error, "the patch makes more than the " + std::to_string(targetSize) + " bytes of its target");
    out.write(output.data(), static_cast<std::streamsize>(sink.pos));
    if (!out) return Fail(error, "cannot write the patched file");
    digest.Add({output.data(), sink.pos});
    return true;
  };
  while (true) {
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (last == 0) return Fail(error, "bytes after the patch's frame");
    ZSTD_inBuffer source{input.data(), got, 0};
    std::size_t made = 0;
    while (source.pos < source.size) {
      // The frame ended inside this chunk; another call would make the decoder begin a new frame
      // with the bytes left over.
      if (last == 0) return Fail(error, "bytes after the patch's frame");
      if (!step(source, made)) return false;
    }
    // The frame may have more to give without more input.
    while (last != 0) {
      // An empty input makes the decoder hand over what it still holds; a call that makes nothing
      // means it needs the next chunk.
      ZSTD_inBuffer none{input.data(), 0, 0};
      if (!step(none, made)) return false;
      if (made == 0) break;
    }
  }
  // Asked before the checks below, so that a read error is not reported as a short patch.
  if (in.bad()) return Fail(error, "cannot read the patch");
  if (last != 0) return Fail(error, "the patch is cut short");
  if (written != targetSize) {
    return Fail(error, "the patch makes " + std::to_string(written) + " bytes, not " + std::to_string(targetSize));
  }
  return true;
}

}  // namespace

int PatchWindowLog(std::uint64_t baseSize, std::uint64_t targetSize) {
  // Every byte of the target may refer to any byte of the base before it.
  const std::uint64_t span = baseSize + targetSize;
  // Finds the smallest power of two that covers the span, within zstd's bounds. A base of 3000 and
  // a target of 2000 bytes span 5000: 2^12 is 4096, too little, so the result is 13.
  int log = kMinWindowLog;
  while (log < kMaxWindowLog && (1ull << log) < span) ++log;
  return log;
}

std::optional<std::string> ReadPatchBase(const fs::path& file) { return ReadWhole(file, kMaxPatchedFileSize); }

bool ApplyPatch(const fs::path& base, const fs::path& patch, const fs::path& out, std::uint64_t targetSize,
                const Sha256Digest& targetDigest, std::string* error) {
  if (targetSize > kMaxPatchedFileSize) return Fail(error, "the target is too large to be patched");
  const std::optional<std::string> baseBytes = ReadPatchBase(base);
  if (!baseBytes) return Fail(error, "cannot read the installed file (or it is too large to be patched)");
  return ApplyPatchTo(*baseBytes, patch, out, targetSize, targetDigest, error);
}

bool ApplyPatchTo(std::string_view baseBytes, const fs::path& patch, const fs::path& out, std::uint64_t targetSize,
                  const Sha256Digest& targetDigest, std::string* error) {
  if (targetSize > kMaxPatchedFileSize) return Fail(error, "the target is too large to be patched");
  if (baseBytes.size() > kMaxPatchedFileSize) return Fail(error, "the installed file is too large to be patched");
  bool done = false;
  Sha256Stream digest;
  {
    std::ofstream sink(out, std::ios::binary | std::ios::trunc);
    if (!sink) return Fail(error, "cannot write the patched file");
    done = Decompress(baseBytes, patch, sink, digest, targetSize, error);
    // Closing flushes the last buffered bytes, so a full disk may show only now. The stream is
    // looked at afterwards, and only when decoding succeeded, which keeps Decompress's own reason.
    sink.close();
    if (done && !sink) done = Fail(error, "cannot write the patched file");
  }
  if (done) {
    const std::optional<Sha256Digest> made = digest.Finish();
    if (!made) {
      done = Fail(error, "no SHA-256 in the crypto library");
    } else if (*made != targetDigest) {
      done = Fail(error, "the patched file's SHA-256 " + ToHex(*made) + " is not the listed " + ToHex(targetDigest));
    }
  }
  if (!done) {
    std::error_code ec;
    // The error code overload does not throw for a file system error, and the reason already in
    // error stays the one reported.
    fs::remove(out, ec);
  }
  return done;
}

}  // namespace update
