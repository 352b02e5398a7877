#include "update/staging.h"

#include "platform/safe_fs.h"
#include "update/sha256.h"

namespace update {
namespace {

constexpr std::size_t kDigestDigits = 16;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string StagingName(std::string_view relativeTarget, std::string_view version) {
  std::string key;
  key.reserve(relativeTarget.size() + version.size() + 1);
  for (char c : relativeTarget) {
    if (c == '/') c = '\\';
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  key += '\n';
  key += version;
  const Sha256Digest digest = Sha256(key);
  static const char kHex[] = "0123456789abcdef";
  std::string name(kStagingPrefix);
  for (std::size_t i = 0; i < kDigestDigits / 2; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 0xF];
  }
  return name;
}

std::optional<std::string> StagingNameOf(std::string_view entryName) {
  // The prefix may stand anywhere in the entry and other text may follow the digits, so a file
  // whose name is built around a staging name counts as belonging to it.
  const std::size_t at = entryName.find(kStagingPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = entryName.substr(at + kStagingPrefix.size());
  if (rest.size() < kDigestDigits) return std::nullopt;
  for (std::size_t i = 0; i < kDigestDigits; ++i) {
    if (!IsLowerHex(rest[i])) return std::nullopt;
  }
  // More hex digits would make it some other name.
  if (rest.size() > kDigestDigits && IsLowerHex(rest[kDigestDigits])) return std::nullopt;
  return std::string(kStagingPrefix) + std::string(rest.substr(0, kDigestDigits));
}

}  // namespace update

namespace update {
namespace {

// ".NAME.<12 hex>.part": the random work names of an earlier library.
bool IsOldWorkName(std::string_view name) {
  constexpr std::string_view kSuffix = ".part";
  // The shortest match has 20 characters: a dot, one name character, a dot with 12 digits, and
  // ".part". The test also keeps the index into the stem in range.
  if (name.size() < 1 + 1 + 13 + kSuffix.size() || name.front() != '.') return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  if (stem[stem.size() - 13] != '.') return false;
  for (char c : stem.substr(stem.size() - 12)) {
    if (!IsLowerHex(c)) return false;
  }
  return true;
}

void Sweep(const platform::SafeFolder& folder, const std::string& relative, int depth, bool recursive,
           const std::set<std::string>& keep, const std::function<bool(const std::string&)>& skip,
           std::vector<std::string>& removed) {
  for (const std::string& entry : folder.Entries()) {
    const std::optional<std::string> staging = StagingNameOf(entry);
    // An entry with a staging name is stale when the caller does not keep it; old work names are
    // stale whatever the keep set says.
    const bool stale = staging ? keep.count(*staging) == 0 : IsOldWorkName(entry);
    if (stale && folder.IsRegularFile(entry) && folder.Remove(entry)) removed.push_back(relative + entry);
  }
  constexpr int kDepthLimit = 12;
  // The starting folder has depth 0, so subfolders are swept down to 12 levels below it.
  if (!recursive || depth >= kDepthLimit) return;
  for (const std::string& sub : folder.SubFolders()) {
    const std::string subRelative = relative + sub + "\\";
    if (skip && skip(subRelative)) continue;
    std::string error;
    if (auto next = platform::SafeFolder::Open(folder.Path(), sub, false, &error)) {
      Sweep(*next, subRelative, depth + 1, recursive, keep, skip, removed);
    }
  }
}

}  // namespace

std::vector<std::string> RemoveStaleStaging(const std::filesystem::path& root, const std::vector<std::string>& folders,
                                            bool recursive, const std::set<std::string>& keep,
                                            const std::function<bool(const std::string&)>& skip) {
  std::vector<std::string> removed;
  for (const std::string& relative : folders) {
    std::string error;
    const std::optional<platform::SafeFolder> folder = platform::SafeFolder::Open(root, relative, false, &error);
    if (!folder) continue;
    std::string shown = relative;
    if (!shown.empty() && shown.back() != '\\') shown += '\\';
    Sweep(*folder, shown, 0, recursive, keep, skip, removed);
  }
  return removed;
}

}  // namespace update
