#include "update/release_check.h"

#include <fstream>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "update/install_dir.h"
#include "update/update_pass.h"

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

CReleaseCheck CReleaseCheck::FromUpdateIni() {
  return CReleaseCheck(ReadInstallIni("update.ini", "Update", "PublicKey"));
}

bool CReleaseCheck::AcceptManifest(const std::filesystem::path& manifestFile,
                                   const std::filesystem::path& signatureFile) {
  manifest_.reset();
  if (mode_ != Mode::On) return mode_ == Mode::Off;
  const std::optional<std::string> text = ReadAtMost(manifestFile, kMaxManifestBytes);
  const std::optional<std::string> signature = ReadAtMost(signatureFile, kEd25519SignatureSize);
  if (!text || !signature) return Fail("cannot read SHA256SUMS and SHA256SUMS.sig");
  if (text->size() > kMaxManifestBytes) {
    return Fail("SHA256SUMS is larger than " + std::to_string(kMaxManifestBytes >> 20) + " MiB");
  }
  std::string why;
  manifest_ = SignedManifest::Verify(*key_, *text, *signature, &why);
  if (!manifest_) return Fail(why);
  refusal_.clear();
  return true;
}

bool CReleaseCheck::Fail(std::string why) {
  refusal_ = std::move(why);
  return false;
}

bool CReleaseCheck::CheckFile(std::string_view remotePath, const std::filesystem::path& file) const {
  if (mode_ == Mode::Off) return true;
  std::string why = std::string(remotePath) + ": " + refusal_;
  if (manifest_ && manifest_->CheckFile(remotePath, file, &why)) return true;
  platform::WriteDebugLineUtf8("update: not installed: " + why);
  return false;
}

namespace {

DownloadRequest ManifestRequest(std::string_view name) {
  return {std::string(name), "", std::string(name), "", std::string(name)};
}

// Keeps the accepted manifest and signature in the install folder under
// their own names (moving the staged files there), for game passes.
void KeepManifest(const std::vector<std::string>& stagedPaths) {
  std::string error;
  const std::optional<platform::SafeFolder> root = OpenFolderOf("", false, &error);
  const std::string_view names[] = {kManifestName, kSignatureName};
  for (std::size_t i = 0; root && i < stagedPaths.size() && i < 2; ++i) {
    const std::string staged = std::filesystem::path(stagedPaths[i]).filename().string();
    if (!root->Rename(staged, names[i], &error)) {
      platform::WriteDebugLineUtf8("update: cannot keep " + std::string(names[i]) + ": " + error);
    }
  }
}

}  // namespace

void UseReleaseCheck(CUpdatePass& pass) {
  auto check = std::make_shared<CReleaseCheck>(CReleaseCheck::FromUpdateIni());
  switch (check->GetMode()) {
    case CReleaseCheck::Mode::Off:
      return;
    case CReleaseCheck::Mode::Refused:
      platform::WriteDebugLineUtf8("update: " + check->Refusal());
      pass.SetPrelude({}, [check](const std::vector<std::string>&, std::string& refusal) {
        refusal = check->Refusal();
        return false;
      });
      break;
    case CReleaseCheck::Mode::On:
      // A game pass checks against what the last platform pass accepted.
      check->AcceptManifest(InstallFile(kManifestName), InstallFile(kSignatureName));
      pass.SetPrelude({ManifestRequest(kManifestName), ManifestRequest(kSignatureName)},
                      [check](const std::vector<std::string>& staged, std::string& refusal) {
                        if (staged.size() != 2 || !check->AcceptManifest(staged[0], staged[1])) {
                          refusal = check->Refusal();
                          return false;
                        }
                        KeepManifest(staged);
                        return true;
                      });
      break;
  }
  pass.SetInstallCheck([check](const DownloadRequest& request, const std::string& stagedPath) {
    // The manifest names the server's files, whose names are UTF-8.
    return check->CheckFile(platform::AnsiToUtf8(request.remotePath), stagedPath);
  });
}

}  // namespace update
