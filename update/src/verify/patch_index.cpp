/*
 * Reads, checks and writes PATCHES, an index with one line for each patch: target path, base
 * digest, patch path, target digest and target size. Parse checks every line by itself, then the
 * lines against each other, and one bad line refuses the whole index. After that a target and base
 * pair names one entry at most, which is what Find relies on. The patch path is not free text:
 * PatchPathFor derives it, and a line must repeat that result.
 */
#include "update/patch_index.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>

#include "update/manifest.h"

namespace update {
namespace {

constexpr std::size_t kHexDigits = 64;
constexpr std::size_t kBaseDigitsInName = 16;
// Lines are about two hundred bytes; this is room for some ten thousand.
constexpr std::size_t kMaxIndexBytes = 4u << 20;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The next field up to a blank (or the end of the line for the last one).
std::string_view TakeField(std::string_view& line) {
  // Two blanks in a row give an empty field: "a  b" is taken as "a", "" and "b". Without a blank,
  // the rest of the line is the field and the line becomes empty.
  const std::size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  return field;
}

bool ParseDigest(std::string_view text, Sha256Digest& digest) {
  if (text.size() != kHexDigits) return false;
  // Only lower case is taken, so that a digest has a single spelling.
  return FromHex(text, digest, true);
}

bool ParseSize(std::string_view text, std::uint64_t& size) {
  // Nineteen digits always fit: 9999999999999999999 is below 2^64, so the conversion cannot
  // overflow. "0" passes, but "007" does not, which leaves one spelling for a size.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text.front() == '0')) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::from_chars(text.data(), text.data() + text.size(), size).ec == std::errc();
}

bool ParseLine(std::string_view line, PatchEntry& entry, std::string* error) {
  // The declarators run from left to right and each call moves the line on, so their order is the
  // order of the fields.
  const std::string_view target = TakeField(line), base = TakeField(line), patch = TakeField(line),
                         targetDigest = TakeField(line), size = TakeField(line);
  // Text left over means too many fields; an empty fifth field means too few.
  if (!line.empty() || size.empty()) return Fail(error, "not five fields");
  std::string why;
  if (!IsManifestPath(target, &why)) return Fail(error, why);
  if (!ParseDigest(base, entry.base)) return Fail(error, "the base is not 64 lower-case hex digits");
  if (!ParseDigest(targetDigest, entry.targetDigest)) return Fail(error, "the target is not 64 lower-case hex digits");
  if (!ParseSize(size, entry.targetSize)) return Fail(error, "the size is not a decimal");
  entry.target = std::string(target);
  // Worked out from the target and base just parsed, so the line cannot point to a patch under any
  // other name.
  entry.patch = PatchPathFor(target, entry.base);
  if (patch != entry.patch) return Fail(error, "the patch must be " + entry.patch);
  return true;
}

}  // namespace

// For the target "bin/a.dll" and a base whose hex begins with 0123456789abcdef, the path is
// "bin/a.dll.from-0123456789abcdef.zst".
std::string PatchPathFor(std::string_view target, const Sha256Digest& base) {
  return std::string(target) + ".from-" + ToHex(base).substr(0, kBaseDigitsInName) + ".zst";
}

std::optional<PatchIndex> PatchIndex::Parse(std::string_view text, std::string* error) {
  if (text.size() > kMaxIndexBytes) {
    Fail(error, "PATCHES is larger than " + std::to_string(kMaxIndexBytes >> 20) + " MiB");
    return std::nullopt;
  }
  PatchIndex index;
  std::map<std::string, const PatchEntry*, std::less<>> firstOfTarget;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::string where = "PATCHES line " + std::to_string(number) + ": ";
    const std::size_t end = text.find('\n');
    // The last line needs its line feed too, which catches an index cut off within a line.
    if (end == std::string_view::npos) {
      Fail(error, where + "no line feed at its end");
      return std::nullopt;
    }
    PatchEntry entry;
    std::string why;
    if (!ParseLine(text.substr(0, end), entry, &why)) {
      Fail(error, where + why);
      return std::nullopt;
    }
    text.remove_prefix(end + 1);
    index.entries_.push_back(std::move(entry));
  }
  // Pointers to the entries are taken only from here on, since the vector may move its elements
  // while it still grows.
  for (const PatchEntry& entry : index.entries_) {
    const auto [first, fresh] = firstOfTarget.emplace(entry.target, &entry);
    if (fresh) continue;
    // Whatever base a patch starts from, it must lead to the same target file.
    if (first->second->targetDigest != entry.targetDigest || first->second->targetSize != entry.targetSize) {
      Fail(error, "PATCHES: the lines of " + entry.target + " disagree on its digest or size");
      return std::nullopt;
    }
  }
  std::vector<const PatchEntry*> sorted;
  for (const PatchEntry& entry : index.entries_) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](const PatchEntry* a, const PatchEntry* b) {
    return std::tie(a->target, a->base) < std::tie(b->target, b->base);
  });
  // Sorting by target and base has put equal pairs side by side, so comparing neighbours finds
  // every duplicate.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1]->target == sorted[i]->target && sorted[i - 1]->base == sorted[i]->base) {
      Fail(error, "PATCHES: " + sorted[i]->target + " has two patches from one base");
      return std::nullopt;
    }
  }
  return index;
}

// Writes the entries in the order given and checks nothing; Parse takes the text back only if the
// entries keep its rules.
std::string PatchIndex::Format(const std::vector<PatchEntry>& entries) {
  std::string text;
  for (const PatchEntry& e : entries) {
    text += e.target + " " + ToHex(e.base) + " " + e.patch + " " + ToHex(e.targetDigest) + " " +
            std::to_string(e.targetSize) + "\n";
  }
  return text;
}

// The pointer leads into the index's own vector, so it must not outlive the index.
const PatchEntry* PatchIndex::Find(std::string_view target, const Sha256Digest& base) const {
  for (const PatchEntry& entry : entries_) {
    if (entry.target == target && entry.base == base) return &entry;
  }
  return nullptr;
}

bool PatchIndex::Lists(std::string_view target) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const PatchEntry& e) { return e.target == target; });
}

}  // namespace update
