// The release manifest SHA256SUMS: exactly what `sha256sum` writes for the
// files of an update server folder, one line each,
//   <64 lower-case hex digits><two blanks><server path with "/">\n
// and nothing else. Reading is strict, so that a manifest that any other
// tool (or a hand) has bent is refused as a whole instead of half used.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/ed25519.h"
#include "update/sha256.h"

namespace update {

struct ManifestEntry {
  std::string path;  // server path, "/" between folders
  Sha256Digest digest{};
};

class Manifest {
 public:
  // Parses the manifest's bytes; nullopt with a reason naming the first bad
  // line (broken form, upper-case digits, CR-LF end, a missing last line
  // feed, a path that is absolute, holds "\", "." or ".." parts, or is
  // listed twice).
  static std::optional<Manifest> Parse(std::string_view text, std::string* error = nullptr);

  // A manifest of `entries` (paths checked as Parse checks them); nullopt
  // with a reason otherwise. Entries are kept sorted by path, byte-wise.
  static std::optional<Manifest> FromEntries(std::vector<ManifestEntry> entries, std::string* error = nullptr);

  // The text sha256sum would write for these files in this order.
  std::string Format() const;

  const ManifestEntry* Find(std::string_view path) const;
  const std::vector<ManifestEntry>& Entries() const { return entries_; }

 private:
  std::vector<ManifestEntry> entries_;
};

// A server path as the manifest may name it: relative, "/" separators, no
// empty, "." or ".." parts, no "\", no control characters.
bool IsManifestPath(std::string_view path, std::string* why = nullptr);

// A manifest whose signature has been checked against the operator's key:
// the only way to obtain one is through Verify.
class SignedManifest {
 public:
  // Checks the signature over the manifest's exact bytes first, then parses.
  static std::optional<SignedManifest> Verify(const Ed25519PublicKey& key, std::string_view manifestText,
                                              std::string_view signature, std::string* error = nullptr);

  // Whether the file at `file` is the one listed for `serverPath`; false with
  // the reason (unlisted, unreadable, digest mismatch) otherwise. `known`,
  // when given, is the digest of the file's bytes taken as they were
  // written, and the file is not read again.
  bool CheckFile(std::string_view serverPath, const std::filesystem::path& file, std::string* error = nullptr,
                 const Sha256Digest* known = nullptr) const;

  const Manifest& Contents() const { return manifest_; }

 private:
  explicit SignedManifest(Manifest manifest) : manifest_(std::move(manifest)) {}
  Manifest manifest_;
};

}  // namespace update
