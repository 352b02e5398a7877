#include "update/release_check.h"

#include <ctime>
#include <fstream>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "update/install_dir.h"
#include "update/read_at_most.h"
#include "update/release_file.h"
#include "update/update_pass.h"

namespace update {
namespace {

// A manifest line is about a hundred bytes; this allows for some hundred
// thousand files and keeps a hostile server from filling the memory.
constexpr std::size_t kMaxManifestBytes = 16u << 20;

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
  // Drops an earlier manifest first, so that a failure below leaves CheckFile with none instead of
  // with the old one.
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

bool CReleaseCheck::CheckFile(std::string_view remotePath, const std::filesystem::path& file,
                              const Sha256Digest* known) const {
  if (mode_ == Mode::Off) return true;
  std::string why = std::string(remotePath) + ": " + refusal_;
  if (manifest_ && manifest_->CheckFile(remotePath, file, &why, known)) {
    if (!EqualsNoCase(remotePath, "update.ini")) return true;
    const std::string key = platform::ReadIniStringA(file, "Update", "PublicKey", "", 200);
    if (ParsePublicKeyHex(key)) return true;
    why = "update.ini: its [Update] PublicKey is " + std::string(key.empty() ? "missing" : "not a key") +
          ": a verified release cannot switch verification off";
  }
  platform::WriteDebugLineUtf8("update: not installed: " + why);
  return false;
}

bool CReleaseCheck::Lists(std::string_view remotePath) const {
  return manifest_ && manifest_->Contents().Find(remotePath) != nullptr;
}

bool CReleaseCheck::AcceptRelease(const std::optional<std::filesystem::path>& releaseFile,
                                  const std::filesystem::path& acceptedFile, std::int64_t now) {
  refusalStatus_ = Narrow("发布文件无效，未更新");
  if (mode_ != Mode::On) return mode_ == Mode::Off;
  if (!manifest_) return false;
  std::optional<ReleaseInfo> release;
  std::string why;
  if (releaseFile) {
    if (!manifest_->CheckFile(kReleaseName, *releaseFile, &why)) return Fail(why);
    const std::optional<std::string> text = ReadAtMost(*releaseFile, 4096);
    if (!text) return Fail("cannot read RELEASE");
    release = ReleaseInfo::Parse(*text, &why);
    if (!release) return Fail(why);
  }
  std::optional<std::uint64_t> lastAccepted;
  std::error_code ec;
  if (std::filesystem::exists(acceptedFile, ec)) {
    const std::optional<std::string> kept = ReadAtMost(acceptedFile, 4096);
    const std::optional<ReleaseInfo> keptInfo = kept ? ReleaseInfo::Parse(*kept, &why) : std::nullopt;
    if (keptInfo) {
      lastAccepted = keptInfo->serial;
    } else {
      platform::WriteDebugLineUtf8("update: the kept RELEASE cannot be read, taken as none: " + why);
    }
  }
  if (const std::optional<std::string> refusal = RefuseRelease(release, lastAccepted, now)) {
    const bool older = !release || (lastAccepted && release->serial < *lastAccepted);
    refusalStatus_ = Narrow(older ? "服务器发布比已安装的旧，未更新" : "服务器发布已过期，未更新");
    return Fail(*refusal);
  }
  refusalStatus_.clear();
  return true;
}

namespace {

DownloadRequest ManifestRequest(std::string_view name) {
  return {std::string(name), "", std::string(name), "", std::string(name)};
}

// Keeps the accepted manifest, signature and RELEASE in the install folder
// under their own names (moving the staged files there): for game passes,
// and RELEASE as the last accepted release.
void KeepManifest(const std::vector<std::string>& stagedPaths) {
  std::string error;
  const std::optional<platform::SafeFolder> root = OpenFolderOf("", false, &error);
  const std::string_view names[] = {kManifestName, kSignatureName, kReleaseName};
  for (std::size_t i = 0; root && i < stagedPaths.size() && i < 3; ++i) {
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
                        return true;
                      });
      // RELEASE, when the release has one: its order and its expiry.
      pass.AddPreludeStage(
          [check]() -> std::vector<DownloadRequest> {
            if (!check->Lists(kReleaseName)) return {};
            return {ManifestRequest(kReleaseName)};
          },
          [check, &pass](const std::vector<std::string>& staged, std::string& refusal) {
            const std::optional<std::filesystem::path> release =
                staged.size() == 3 ? std::optional<std::filesystem::path>(staged[2]) : std::nullopt;
            if (!check->AcceptRelease(release, InstallFile(kReleaseName),
                                      static_cast<std::int64_t>(std::time(nullptr)))) {
              refusal = check->Refusal();
              pass.SetRefusalStatus(check->RefusalStatus());
              return false;
            }
            KeepManifest(staged);
            return true;
          });
      pass.SetPatchIndexWanted([check] { return check->Lists(kPatchIndexName); });
      break;
  }
  pass.SetInstallCheck(
      [check](const DownloadRequest& request, const std::string& stagedPath, const Sha256Digest* known) {
        // The manifest names the server's files, whose names are UTF-8.
        return check->CheckFile(platform::AnsiToUtf8(request.remotePath), stagedPath, known);
      });
}

}  // namespace update
