// Applying a patch of PATCHES: a zstd frame made in zstd's "patch-from" mode
// (the old file as the prefix the frame refers to, a window that covers
// it) is decompressed against the installed file into a new file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/sha256.h"

namespace update {

// The largest base or target a patch is made or applied for: the window
// must hold the whole file.
inline constexpr std::uint64_t kMaxPatchedFileSize = 1ull << 30;

// The window (as a power of two) a patch from a `baseSize` file to a
// `targetSize` file is made with and may need at most: it covers both.
int PatchWindowLog(std::uint64_t baseSize, std::uint64_t targetSize);

// Writes into `out` (created or emptied) what `patch` makes of `base`:
// true only when the result is exactly `targetSize` bytes with
// `targetDigest`. Output beyond `targetSize` stops the decompression at
// once; a frame asking for a larger window than the sizes need, a cut or
// damaged frame, bytes after it, or a result of the wrong size or digest
// are refused with the reason in `error`, and `out` is then removed.
bool ApplyPatch(const std::filesystem::path& base, const std::filesystem::path& patch, const std::filesystem::path& out,
                std::uint64_t targetSize, const Sha256Digest& targetDigest, std::string* error);
// The same against the base's bytes, for a caller that has read (and
// hashed) them already. The result's digest is taken from the bytes as they
// are written, not read back.
bool ApplyPatchTo(std::string_view baseBytes, const std::filesystem::path& patch, const std::filesystem::path& out,
                  std::uint64_t targetSize, const Sha256Digest& targetDigest, std::string* error);
// The bytes of a file that may be a patch's base: nullopt when it cannot be
// read or is larger than kMaxPatchedFileSize.
std::optional<std::string> ReadPatchBase(const std::filesystem::path& file);

}  // namespace update
