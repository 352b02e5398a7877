/*
 * Reads, writes and searches SHA256SUMS lists and checks files against a signed one. Parse and
 * FromEntries both refuse bad or repeated paths and leave the entries sorted by path, which Find
 * needs for its binary search. SignedManifest::Verify checks the signature over the raw text
 * before parsing it, and CheckFile then compares a file's digest with its listed entry. The first
 * problem found ends the work and is returned as text.
 */
#include "update/manifest.h"

#include <algorithm>
#include <map>

namespace update {
namespace {

// A SHA-256 digest has 32 bytes, two digits each.
constexpr std::size_t kHexDigits = 64;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool IsUpperHex(char c) { return c >= 'A' && c <= 'F'; }

// One line without its line feed; `number` counts from 1.
bool ParseLine(std::string_view line, std::size_t number, ManifestEntry& entry, std::string* error) {
  const std::string where = "line " + std::to_string(number) + ": ";
  // Tested before the empty line, so a line holding just a carriage return is reported as CR-LF.
  if (!line.empty() && line.back() == '\r') return Fail(error, where + "ends in CR-LF (only LF is allowed)");
  if (line.empty()) return Fail(error, where + "is empty");
  // sha256sum starts a line with a backslash when it had to escape the name.
  if (line.front() == '\\') return Fail(error, where + "escaped name (a path with a backslash or line break)");
  // The shortest valid line has 64 digits, two blanks and a one-character path, 67 in all. This
  // also keeps the substr calls below in range.
  if (line.size() < kHexDigits + 3) return Fail(error, where + "not a digest, two blanks and a path");
  const std::string_view hex = line.substr(0, kHexDigits);
  if (std::any_of(hex.begin(), hex.end(), IsUpperHex)) return Fail(error, where + "upper-case hex digits");
  if (!FromHex(hex, entry.digest, true)) return Fail(error, where + "not 64 hex digits");
  // The blank and asterisk that sha256sum writes in binary mode are refused too.
  if (line.substr(kHexDigits, 2) != "  ") return Fail(error, where + "the digest must be followed by two blanks");
  // The rest is taken as it stands: a third blank or a trailing one becomes part of the path.
  entry.path = std::string(line.substr(kHexDigits + 2));
  std::string why;
  if (!IsManifestPath(entry.path, &why)) return Fail(error, where + why);
  return true;
}

// A path that appears twice, as an error; the entries are sorted by path.
bool CheckUnique(const std::vector<ManifestEntry>& sorted, std::string* error) {
  // Comparing neighbours is enough only because sorting has put equal paths side by side.
  const auto twice = std::adjacent_find(
      sorted.begin(), sorted.end(), [](const ManifestEntry& a, const ManifestEntry& b) { return a.path == b.path; });
  if (twice == sorted.end()) return true;
  return Fail(error, twice->path + " is listed twice");
}

// Plain byte order, so "B" comes before "a". Find compares the same way; changing one without the
// other breaks the search.
bool ByPath(const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; }

}  // namespace

bool IsManifestPath(std::string_view path, std::string* why) {
  if (path.empty()) return Fail(why, "empty path");
  if (path.front() == '/') return Fail(why, "absolute path " + std::string(path));
  for (const char c : path) {
    if (c == '\\') return Fail(why, "path with a backslash (use /): " + std::string(path));
    // Without the cast, a signed char would make UTF-8 bytes negative: 0xE4 becomes -28, below
    // 0x20, and would be refused as a control character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return Fail(why, "path with a control character");
  }
  std::size_t start = 0;
  // The <= lets a trailing slash show up as an empty last part. For "a/" the second round starts
  // at 2, the size, finds nothing and refuses it; "a/b" ends with start at 4.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty()) return Fail(why, "path with an empty part: " + std::string(path));
    if (part == "." || part == "..") return Fail(why, "path with a . or .. part: " + std::string(path));
    start = slash + 1;
  }
  return true;
}

std::optional<Manifest> Manifest::Parse(std::string_view text, std::string* error) {
  Manifest manifest;
  // Remembers the line of each path, so that a repeat can name both lines.
  std::map<std::string, std::size_t, std::less<>> firstLine;
  std::size_t number = 0;
  // An empty text gives an empty manifest, not an error.
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    // A last line without a line feed is refused, which catches a list cut off in the middle of a
    // line.
    if (end == std::string_view::npos) {
      Fail(error, "line " + std::to_string(number) + ": no line feed at its end");
      return std::nullopt;
    }
    ManifestEntry entry;
    if (!ParseLine(text.substr(0, end), number, entry, error)) return std::nullopt;
    // emplace leaves an existing entry alone, so on a repeat `seen` still holds the first line's
    // number.
    const auto [seen, fresh] = firstLine.emplace(entry.path, number);
    if (!fresh) {
      Fail(error, "line " + std::to_string(number) + ": " + entry.path + " is listed twice (first on line " +
                      std::to_string(seen->second) + ")");
      return std::nullopt;
    }
    manifest.entries_.push_back(std::move(entry));
    text.remove_prefix(end + 1);
  }
  std::sort(manifest.entries_.begin(), manifest.entries_.end(), ByPath);
  return manifest;
}

std::optional<Manifest> Manifest::FromEntries(std::vector<ManifestEntry> entries, std::string* error) {
  for (const ManifestEntry& entry : entries) {
    if (!IsManifestPath(entry.path, error)) return std::nullopt;
  }
  std::sort(entries.begin(), entries.end(), ByPath);
  if (!CheckUnique(entries, error)) return std::nullopt;
  Manifest manifest;
  manifest.entries_ = std::move(entries);
  return manifest;
}

// Entries come out in path order, so the same set gives the same text, and so the same bytes to
// sign, whatever order it was supplied in.
std::string Manifest::Format() const {
  std::string text;
  for (const ManifestEntry& entry : entries_) text += ToHex(entry.digest) + "  " + entry.path + "\n";
  return text;
}

// The pointer leads into entries_ and is valid only as long as this manifest is; null means not
// listed. Case matters.
const ManifestEntry* Manifest::Find(std::string_view path) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                                   [](const ManifestEntry& e, std::string_view p) { return e.path < p; });
  return it != entries_.end() && it->path == path ? &*it : nullptr;
}

std::optional<SignedManifest> SignedManifest::Verify(const Ed25519PublicKey& key, std::string_view manifestText,
                                                     std::string_view signature, std::string* error) {
  std::string why;
  // The signature covers the exact bytes, so even a changed line ending fails here, before any
  // line is parsed.
  if (!VerifyEd25519(key, manifestText, signature, &why)) {
    Fail(error, "SHA256SUMS.sig: " + why);
    return std::nullopt;
  }
  std::optional<Manifest> manifest = Manifest::Parse(manifestText, &why);
  if (!manifest) {
    Fail(error, "SHA256SUMS " + why);
    return std::nullopt;
  }
  return SignedManifest(std::move(*manifest));
}

bool SignedManifest::CheckFile(std::string_view serverPath, const std::filesystem::path& file, std::string* error,
                               const Sha256Digest* known) const {
  const ManifestEntry* entry = manifest_.Find(serverPath);
  if (!entry) return Fail(error, std::string(serverPath) + " is not listed in SHA256SUMS");
  std::string why;
  // With a known digest the file is not read at all, so the caller answers for that digest
  // belonging to it. Otherwise a file that cannot be hashed fails the check with its reason.
  const std::optional<Sha256Digest> digest = known ? std::optional<Sha256Digest>(*known) : Sha256File(file, &why);
  if (!digest) return Fail(error, std::string(serverPath) + ": " + why);
  if (*digest != entry->digest) {
    return Fail(error,
                std::string(serverPath) + ": SHA-256 " + ToHex(*digest) + " is not the listed " + ToHex(entry->digest));
  }
  return true;
}

}  // namespace update
