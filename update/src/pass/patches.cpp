// Patches in a pass: before a changed file or group is fetched whole, the
// release's PATCHES is fetched once and, when it lists a patch from the
// installed copy's bytes, the patch is fetched (staged and resumable like
// any download) and applied into the target's staging file, from where the
// result is checked and installed as the whole file would be. Whatever goes
// wrong with a patch, the whole file is fetched after one log line.
#include <fstream>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "update/install_dir.h"
#include "update/kept_lists.h"
#include "update/read_at_most.h"
#include "update/patch_apply.h"
#include "update/staging.h"
#include "update/update_pass.h"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxIndexBytes = 4u << 20;
constexpr const char* kPatchSuffix = ".patch";

void Log(const std::string& line) { platform::WriteDebugLineUtf8("update: " + platform::AnsiToUtf8(line)); }

}  // namespace

bool CUpdatePass::StartPatchedDownload(const DownloadRequest& request) {
  if (!patchesOn_) return false;
  wholeRequest_ = request;
  if (!patchIndexTried_) {
    patchIndexTried_ = true;
    if (!patchIndexWanted_ || patchIndexWanted_()) {
      FetchPatchIndex();
      return true;
    }
  }
  return StartPatch();
}

bool CUpdatePass::IsPatchIndexRequest(const DownloadRequest& request) const {
  return sideFetch_ == SideFetch::PatchIndex && request.remotePath == kPatchIndexName && request.localDir.empty() &&
         request.localName == kPatchIndexName && request.version.empty();
}

// Asked for conditionally, like the lists, with the validators kept beside
// the copy taken last time.
void CUpdatePass::FetchPatchIndex() {
  sideFetch_ = SideFetch::PatchIndex;
  const std::string name(kPatchIndexName);
  BeginTransfer({wholeRequest_.kind, "", name, "", name});
}

// A 304: the kept copy stands, checked like a new one. One that is gone or
// fails its check is fetched whole.
void CUpdatePass::UseKeptPatchIndex() {
  const std::string name(kPatchIndexName);
  const fs::path kept = InstallFile(name);
  const bool vouched = !installCheck_ || installCheck_(request_, kept.string(), nullptr);
  const std::optional<std::string> text = vouched ? ReadAtMost(kept, kMaxIndexBytes) : std::nullopt;
  if (!text || text->size() > kMaxIndexBytes) {
    Log("the kept PATCHES " + std::string(vouched ? "cannot be read" : "did not pass its check") +
        "; fetching it whole");
    fetchWhole_.insert(name);
    ForgetValidators(name);
    FetchPatchIndex();
    return;
  }
  std::string why;
  patchIndex_ = PatchIndex::Parse(*text, &why);
  if (!patchIndex_) Log("no patches: PATCHES: " + why);
  if (!StartPatch()) BeginTransfer(wholeRequest_);
}

// A new index that was vouched for and read becomes the kept copy, its
// validators written only once it is in place (they name its digest, so a
// copy and validators of different answers are never taken together).
void CUpdatePass::KeepPatchIndex(const fs::path& staged) {
  const std::string name(kPatchIndexName);
  ForgetValidators(name);
  std::string error;
  const std::optional<Sha256Digest> copy = Sha256File(staged, &error);
  const std::optional<platform::SafeFolder> root = OpenFolderOf(name, false, &error);
  if (copy && root && root->RenameSynced(staged.filename().string(), root->EntryName(name), &error)) {
    KeepValidators(name, answerValidators_, *copy);
  } else {
    platform::DeleteFileAt(staged.string());
  }
}

bool CUpdatePass::MayBePatched(const DownloadRequest& request) const {
  if (!patchesOn_) return false;
  if (!patchIndexTried_ || sideFetch_ == SideFetch::PatchIndex) return !patchIndexWanted_ || patchIndexWanted_();
  return patchIndex_ && patchIndex_->Lists(request.remotePath);
}

// The patch for the whole file's request, when the index lists one from
// the installed copy.
bool CUpdatePass::StartPatch() {
  if (!patchIndex_ || !patchIndex_->Lists(wholeRequest_.remotePath)) return false;
  const std::string target = wholeRequest_.localDir + wholeRequest_.localName;
  std::string error;
  const std::optional<platform::SafeFolder> folder = OpenFolderOf(target, false, &error);
  if (!folder) return false;
  const std::string entry = folder->EntryName(platform::AnsiToUtf8(FileNameOf(target)));
  if (!folder->IsRegularFile(entry)) return false;
  // Read once: hashed here to pick the patch, then the patch's prefix.
  std::optional<std::string> base = ReadPatchBase(folder->Path() / entry);
  if (!base) return false;
  const PatchEntry* patch = patchIndex_->Find(wholeRequest_.remotePath, Sha256(*base));
  if (!patch) return false;
  patch_ = *patch;
  patchBaseBytes_ = std::move(*base);
  sideFetch_ = SideFetch::Patch;
  DownloadRequest request = wholeRequest_;
  request.remotePath = patch->patch;
  BeginTransfer(request, kPatchSuffix);
  return true;
}

void CUpdatePass::OnSideFetchComplete() {
  const SideFetch fetched = sideFetch_;
  sideFetch_ = SideFetch::None;
  if (fetched == SideFetch::PatchIndex && notModified_) {
    UseKeptPatchIndex();
    return;
  }
  const fs::path staged = platform::NativePathAnsi(stagedPath_);
  std::string cut;
  if (!StagedIsWhole(staged, &cut)) {
    platform::DeleteFileAt(staged.string());
    if (fetched == SideFetch::Patch) {
      FetchWholeAfterPatch(cut);
    } else {
      Log("no patches: PATCHES: " + cut);
      BeginTransfer(wholeRequest_);
    }
    return;
  }
  if (fetched == SideFetch::PatchIndex) {
    const bool vouched = !installCheck_ || installCheck_(request_, staged.string(), nullptr);
    const std::optional<std::string> text = vouched ? ReadAtMost(staged, kMaxIndexBytes) : std::nullopt;
    std::string why = vouched ? "PATCHES: cannot read it" : "PATCHES: refused by its check";
    if (text && text->size() <= kMaxIndexBytes) patchIndex_ = PatchIndex::Parse(*text, &why);
    if (patchIndex_) {
      KeepPatchIndex(staged);
    } else {
      platform::DeleteFileAt(staged.string());
      ForgetValidators(std::string(kPatchIndexName));
      Log("no patches: " + why);
    }
    if (!StartPatch()) BeginTransfer(wholeRequest_);
    return;
  }
  // The patch has arrived: applied into the target's own staging file.
  std::string why;
  std::error_code ec;
  const std::uintmax_t patchSize = fs::file_size(staged, ec);
  const fs::path out = staged.parent_path() / StagingName(currentFile_, wholeRequest_.version);
  bool applied = false;
  if (ec || patchSize > patch_.targetSize) {
    why = "the patch is larger than its target";
  } else {
    applied = ApplyPatchTo(patchBaseBytes_, staged, out, patch_.targetSize, patch_.targetDigest, &why);
  }
  std::string().swap(patchBaseBytes_);
  platform::DeleteFileAt(staged.string());
  if (!applied) {
    FetchWholeAfterPatch(why);
    return;
  }
  Log("patched " + currentFile_ + " with " + patch_.patch + " (" + std::to_string(patchSize) + " bytes for " +
      std::to_string(patch_.targetSize) + ")");
  request_ = wholeRequest_;
  stagedPath_ = platform::Utf8ToAnsi(out.string());
  completedTotal_ = static_cast<std::int64_t>(patch_.targetSize);
  // The very bytes written had the listed digest: the check need not read them again.
  stagedDigest_ = patch_.targetDigest;
  if (InstallStaged()) OnDownloadComplete();
}

void CUpdatePass::OnSideFetchFailed(const std::string& why) {
  const SideFetch failed = sideFetch_;
  sideFetch_ = SideFetch::None;
  if (failed == SideFetch::Patch) {
    FetchWholeAfterPatch(why);
    return;
  }
  Log("no patches: PATCHES: " + why);
  BeginTransfer(wholeRequest_);
}

void CUpdatePass::FetchWholeAfterPatch(const std::string& why) {
  std::string().swap(patchBaseBytes_);
  Log("patch " + patch_.patch + " not used (" + why + "): fetching " + wholeRequest_.remotePath + " whole");
  BeginTransfer(wholeRequest_);
}

}  // namespace update
