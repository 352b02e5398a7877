// Patches between releases: a zstd frame of the new file made in zstd's
// "patch-from" mode, with the old file as the prefix it refers to (long
// distance matching, a window covering both), which the updater applies
// with update/patch_apply.h.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace gxrelease {

// The patch that makes `target` from `base`; nullopt (with the reason) when
// a file is too large to be patched or zstd fails.
std::optional<std::string> MakePatch(std::string_view base, std::string_view target, std::string* error);

// Whether a patch of `patchSize` bytes is worth serving for a target of
// `targetSize` bytes: it must be smaller than half of it.
inline bool PatchWorthKeeping(std::size_t patchSize, std::size_t targetSize) { return patchSize * 2 < targetSize; }

}  // namespace gxrelease
