// PATCHES, the index of a release's patches at the root of an update server
// folder, one line per patch:
//   TARGET SP BASE-SHA256 SP PATCH SP TARGET-SHA256 SP TARGET-SIZE LF
// TARGET is the server path of a file of the release (as SHA256SUMS names
// it), PATCH is always TARGET ".from-" and the first 16 hex digits of
// BASE-SHA256 ".zst": a zstd frame that turns the file with BASE-SHA256 into
// TARGET when the base is given as its prefix. Reading is strict: any broken
// line refuses the index as a whole (the updater then fetches whole files).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/sha256.h"

namespace update {

inline constexpr std::string_view kPatchIndexName = "PATCHES";

struct PatchEntry {
  std::string target;  // server path, "/" between folders
  Sha256Digest base{};
  std::string patch;  // server path of the patch
  Sha256Digest targetDigest{};
  std::uint64_t targetSize = 0;
};

// The server path of the patch that turns `base` into `target`.
std::string PatchPathFor(std::string_view target, const Sha256Digest& base);

class PatchIndex {
 public:
  // Nullopt with a reason naming the first bad line: a broken form, a path
  // that is not a server path, a patch path that is not the target's own,
  // a size that is no decimal, the same target and base twice, or two lines
  // for one target that disagree on its digest or size.
  static std::optional<PatchIndex> Parse(std::string_view text, std::string* error = nullptr);
  static std::string Format(const std::vector<PatchEntry>& entries);

  // The patch of `target` from the file whose digest is `base`, if listed.
  const PatchEntry* Find(std::string_view target, const Sha256Digest& base) const;
  // Whether any patch is listed for `target`.
  bool Lists(std::string_view target) const;
  const std::vector<PatchEntry>& Entries() const { return entries_; }

 private:
  std::vector<PatchEntry> entries_;
};

}  // namespace update
