#include "update/staging.h"

#include <openssl/evp.h>

#include <array>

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
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(key.data(), key.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string name(kStagingPrefix);
  for (std::size_t i = 0; i < kDigestDigits / 2 && i < length; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 0xF];
  }
  return name;
}

std::string StagingPathBeside(std::string_view target, std::string_view relativeTarget, std::string_view version) {
  const std::size_t slash = target.find_last_of("\\/");
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
  return std::string(folder) + StagingName(relativeTarget, version);
}

std::optional<std::string> StagingNameOf(std::string_view entryName) {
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
