/*
 * Turns an old and a new file into one zstd frame that holds the new file compressed against the
 * old one as a prefix, so unchanged stretches cost almost nothing. Both files and the result stay
 * in memory. A failure of any step gives nullopt and a reason in the caller's string, which may be
 * null.
 */
#include "release/patch_writer.h"

#include <zstd.h>

#include <memory>

#include "update/patch_apply.h"

namespace gxrelease {
namespace {

// A 20 MiB archive with one 4 KiB entry changed: level 3 makes 8.9 KB in
// 0.15 s, 9 makes 6.9 KB in 0.4 s, 19 makes 6.4 KB in 5 s.
constexpr int kLevel = 9;

struct FreeCCtx {
  void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};

std::optional<std::string> Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MakePatch(std::string_view base, std::string_view target, std::string* error) {
  if (base.size() > update::kMaxPatchedFileSize || target.size() > update::kMaxPatchedFileSize) {
    return Fail(error, "too large to be patched");
  }
  std::unique_ptr<ZSTD_CCtx, FreeCCtx> ctx(ZSTD_createCCtx());
  if (!ctx) return Fail(error, "cannot make a zstd context");
  const int windowLog = update::PatchWindowLog(base.size(), target.size());
  const auto set = [&](ZSTD_cParameter parameter, int value) {
    return !ZSTD_isError(ZSTD_CCtx_setParameter(ctx.get(), parameter, value));
  };
  if (!set(ZSTD_c_compressionLevel, kLevel) || !set(ZSTD_c_enableLongDistanceMatching, 1) ||
      !set(ZSTD_c_windowLog, windowLog) || !set(ZSTD_c_checksumFlag, 1) || !set(ZSTD_c_contentSizeFlag, 1)) {
    return Fail(error, "zstd refuses the patch parameters");
  }
  // zstd keeps a reference to the prefix, not a copy, and uses it for the next frame only, so
  // `base` must stay alive until ZSTD_compress2 returns.
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(ctx.get(), base.data(), base.size()))) {
    return Fail(error, "zstd refuses the old file as a prefix");
  }
  // With the bound as its room, one call can finish the frame; the string is cut to the real size
  // afterwards.
  std::string patch(ZSTD_compressBound(target.size()), '\0');
  const std::size_t size = ZSTD_compress2(ctx.get(), patch.data(), patch.size(), target.data(), target.size());
  if (ZSTD_isError(size)) return Fail(error, std::string("zstd: ") + ZSTD_getErrorName(size));
  patch.resize(size);
  return patch;
}

}  // namespace gxrelease
