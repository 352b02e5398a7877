#include "update/release_check.h"

#include <fstream>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "update/install_dir.h"

namespace update {
namespace {

// A manifest line is about a hundred bytes; this allows for some hundred
// thousand files and keeps a hostile server from filling the memory.
constexpr std::size_t kMaxManifestBytes = 16u << 20;

// Up to `limit` + 1 bytes of a file, so that a longer one shows as such.
std::optional<std::string> ReadAtMost(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace

CReleaseCheck::CReleaseCheck(std::string_view publicKeyText) {
  if (publicKeyText.empty()) return;
  key_ = ParsePublicKeyHex(publicKeyText);
  if (key_) {
    mode_ = Mode::On;
    refusal_ = "SHA256SUMS has not been checked";
    return;
  }
  mode_ = Mode::Refused;
  refusal_ = "update.ini [Update] PublicKey is set but is not 64 hexadecimal digits: nothing is installed";
}

CReleaseCheck CReleaseCheck::FromUpdateIni() { return CReleaseCheck(ReadInstallIni("update.ini", "Update", "PublicKey")); }

bool CReleaseCheck::AcceptManifest(const std::filesystem::path& manifestFile,
                                   const std::filesystem::path& signatureFile) {
  manifest_.reset();
  if (mode_ != Mode::On) return mode_ == Mode::Off;
  const std::optional<std::string> text = ReadAtMost(manifestFile, kMaxManifestBytes);
  const std::optional<std::string> signature = ReadAtMost(signatureFile, kEd25519SignatureSize);
  if (!text || !signature) {
    refusal_ = "cannot read the fetched SHA256SUMS or SHA256SUMS.sig";
    return false;
  }
  if (text->size() > kMaxManifestBytes) {
    refusal_ = "SHA256SUMS is larger than " + std::to_string(kMaxManifestBytes >> 20) + " MiB";
    return false;
  }
  std::string why;
  manifest_ = SignedManifest::Verify(*key_, *text, *signature, &why);
  if (!manifest_) {
    refusal_ = why;
    return false;
  }
  refusal_.clear();
  return true;
}

bool CReleaseCheck::CheckFile(std::string_view remotePath, const std::filesystem::path& file) const {
  if (mode_ == Mode::Off) return true;
  std::string why = refusal_;
  if (manifest_ && manifest_->CheckFile(remotePath, file, &why)) return true;
  platform::WriteDebugLineUtf8("update: not installed: " + platform::AnsiToUtf8(remotePath) + ": " +
                               platform::AnsiToUtf8(why));
  return false;
}

}  // namespace update
