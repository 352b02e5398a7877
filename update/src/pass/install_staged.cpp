// Installing what a download brought: the complete staged file is checked,
// then moved over its target in one rename, so that the installed file is
// either the old one or the new one, never a part of either.
#include <set>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "update/archive_check.h"
#include "update/install_dir.h"
#include "update/sha256.h"
#include "platform/safe_fs.h"
#include "update/staging.h"
#include "update/update_pass.h"

namespace update {

namespace {

// Program files must be executable here; the system names them ".exe".
bool IsProgramName(std::string_view name) {
  return name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe");
}

}  // namespace

// The library's own count of the file, where it knows one, against what
// is on disk: a file that is not whole is never used.
bool CUpdatePass::StagedIsWhole(const std::filesystem::path& staged, std::string* why) const {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(staged, ec);
  if (ec) {
    *why = "cannot read what came: " + ec.message();
    return false;
  }
  if (completedTotal_ > 0 && size != static_cast<std::uintmax_t>(completedTotal_)) {
    *why = "came with " + std::to_string(size) + " of its " + std::to_string(completedTotal_) + " bytes";
    return false;
  }
  return true;
}

bool CUpdatePass::InstallStaged() {
  std::string error;
  if (notModified_) {
    // The server says the kept copy is current; it is used as it stands,
    // checked like a new one. A copy that fails its check is fetched whole.
    const std::filesystem::path kept = InstallFile(currentFile_);
    if (installCheck_ && !installCheck_(request_, kept.string(), nullptr)) {
      platform::WriteDebugLineUtf8("update: the kept " + platform::AnsiToUtf8(currentFile_) +
                                   " did not pass its check; fetching it whole");
      fetchWhole_.insert(currentFile_);
      ForgetValidators(currentFile_);
      BeginTransfer(request_);
      return false;
    }
    return true;
  }
  std::optional<platform::SafeFolder> folder = OpenFolderOf(currentFile_, false, &error);
  if (!folder) {
    FailDownload("cannot reach its folder: " + error);
    return false;
  }
  const std::string staged = StagingName(currentFile_, request_.version);
  const bool listFetch = EqualsNoCase(kind_, "ver") || EqualsNoCase(kind_, "verser");
  const bool group = !listFetch && !FetchingChangedFiles();
  if (!StagedIsWhole(folder->Path() / staged, &error) || (group && !IsWholeArchive(folder->Path() / staged, &error))) {
    folder->Remove(staged);
    platform::WriteDebugLineUtf8("update: not installed: " + platform::AnsiToUtf8(currentFile_) + ": " + error);
    FailDownload(error);
    return false;
  }
  const Sha256Digest* known = stagedDigest_ ? &*stagedDigest_ : nullptr;
  if (installCheck_ && !installCheck_(request_, (folder->Path() / staged).string(), known)) {
    folder->Remove(staged);
    platform::WriteDebugLineUtf8("update: " + platform::AnsiToUtf8(currentFile_) + " did not pass its check");
    FailDownload("refused by its check");
    return false;
  }
  const std::string target = folder->EntryName(platform::AnsiToUtf8(FileNameOf(currentFile_)));
  folder->SetModeLike(staged, target, IsProgramName(target));
  const bool list = IsList(request_);
  std::optional<Sha256Digest> copy;
  if (list) {
    // Taken from the very bytes that are put in place; no validator is
    // ever kept beside a copy it was not sent with.
    copy = Sha256File(folder->Path() / staged);
    ForgetValidators(currentFile_);
  }
  // A listed file joins the run of files installed together: its data was
  // synced on the download's own thread, so the rename need not wait; the
  // folder is synced once for the run, before vercli.ini records any of it.
  // (Lists, groups and files from a library that cannot sync are renamed
  // durably one by one.)
  const bool inRun = !list && !group && webpull_ && webpull_->SetSync;
  const bool renamed = inRun ? folder->RenameSynced(staged, target, &error) : folder->Rename(staged, target, &error);
  if (!renamed) {
    folder->Remove(staged);
    FailDownload("cannot put it in place: " + error);
    return false;
  }
  installedFolder_.clear();
  if (inRun) {
    installedFolder_ = folder->Path().string();
    if (!runFolders_.count(installedFolder_)) runFolders_.emplace(installedFolder_, std::move(*folder));
  }
  if (list) KeepListValidators(currentFile_, copy);
  return true;
}

void CUpdatePass::RecordInRun(const std::string& relativeFile, const std::string& version) {
  if (runRecords_.empty()) runStarted_ = Clock::now();
  runRecords_.push_back({relativeFile, version, installedFolder_});
  if (runRecords_.size() >= kRunFiles) EndInstallRun();
}

void CUpdatePass::EndInstallRunIfDue() {
  if (!runRecords_.empty() && Clock::now() - runStarted_ >= kRunSpan) EndInstallRun();
}

// The renames of the run reach the disk (one sync per folder) before
// vercli.ini names their versions (one rewrite): stopped at any point, an
// installed file is its old or its new one, and vercli.ini never names a
// version that is not in place (a file in place but not yet recorded is
// fetched again by the next pass).
void CUpdatePass::EndInstallRun() {
  std::set<std::string> unsynced;
  for (const auto& [path, folder] : runFolders_) {
    std::string error;
    if (!folder.Sync(&error)) {
      unsynced.insert(path);
      platform::WriteDebugLineUtf8("update: cannot sync " + error + "; its files are not recorded");
    }
  }
  runFolders_.clear();
  std::vector<std::pair<std::string, std::string>> records;
  records.reserve(runRecords_.size());
  for (RunRecord& record : runRecords_) {
    if (!unsynced.count(record.folder)) records.emplace_back(std::move(record.file), std::move(record.version));
  }
  runRecords_.clear();
  if (records.empty()) return;
  // Written without following a link: a link planted as vercli.ini must
  // not carry the updater's write out of the install folder.
  if (!platform::WriteIniStringsA(InstallFile("vercli.ini"), "vers", records, platform::LinkPolicy::kReplaceLink)) {
    platform::WriteDebugLineUtf8("update: cannot record " + std::to_string(records.size()) +
                                 " installed files in vercli.ini; the next pass fetches them again");
  }
}

void CUpdatePass::KeepListValidators(const std::string& relativeList, const std::optional<Sha256Digest>& copy) {
  if (copy) KeepValidators(relativeList, answerValidators_, *copy);
}

// A stage's files join those of the stages before it.
void CUpdatePass::BeginPreludeStage() {
  const std::vector<DownloadRequest> files =
      preludeStages_[preludeStage_].files ? preludeStages_[preludeStage_].files() : std::vector<DownloadRequest>();
  preludeFiles_.insert(preludeFiles_.end(), files.begin(), files.end());
  if (preludeIndex_ >= preludeFiles_.size()) {
    FinishPrelude();
  } else {
    StartPreludeFile();
  }
}

void CUpdatePass::StartPreludeFile() {
  const DownloadRequest& file = preludeFiles_[preludeIndex_];
  CreateDirs(file.localDir);
  BeginTransfer(file);
}

void CUpdatePass::OnPreludeFileComplete() {
  // A 304 leaves the kept copy to be used in place of a new one.
  const std::string path =
      notModified_ ? InstallFile(currentFile_).string() : platform::NativePathAnsi(stagedPath_).string();
  preludeStaged_.push_back(path);
  preludeKept_.push_back(notModified_);
  preludeValidators_.push_back(answerValidators_);
  preludeDigests_.push_back(notModified_ ? std::nullopt : Sha256File(path));
  std::string why;
  if (!notModified_ && !StagedIsWhole(preludeStaged_.back(), &why)) {
    platform::WriteDebugLineUtf8("update: not used: " + platform::AnsiToUtf8(currentFile_) + ": " + why);
    FailDownload(why);
    return;
  }
  if (++preludeIndex_ < preludeFiles_.size()) {
    StartPreludeFile();
    return;
  }
  FinishPrelude();
}

void CUpdatePass::DropPreludeFiles() {
  // Kept copies (a 304) are not the prelude's to remove.
  for (std::size_t i = 0; i < preludeStaged_.size(); ++i) {
    if (i >= preludeKept_.size() || !preludeKept_[i]) platform::DeleteFileAt(preludeStaged_[i]);
  }
  preludeStaged_.clear();
  preludeKept_.clear();
  preludeValidators_.clear();
  preludeDigests_.clear();
}

// The end of a prelude stage: the next stage, or the end of the prelude.
void CUpdatePass::FinishPrelude() {
  std::string refusal;
  for (std::size_t i = 0; i < preludeStaged_.size() && i < preludeFiles_.size(); ++i) {
    if (!preludeKept_[i]) ForgetValidators(preludeFiles_[i].localDir + preludeFiles_[i].localName);
  }
  const PreludeAccept& accept = preludeStages_[preludeStage_].accept;
  const bool accepted = !accept || accept(preludeStaged_, refusal);
  if (accepted && ++preludeStage_ < preludeStages_.size()) {
    BeginPreludeStage();
    return;
  }
  if (accepted) {
    // The accepted files are now the kept copies (see the accept hook).
    for (std::size_t i = 0; i < preludeStaged_.size() && i < preludeFiles_.size(); ++i) {
      if (preludeKept_[i] || !preludeDigests_[i]) continue;
      KeepValidators(preludeFiles_[i].localDir + preludeFiles_[i].localName, preludeValidators_[i],
                     *preludeDigests_[i]);
    }
  }
  DropPreludeFiles();
  if (!accepted) {
    platform::WriteDebugLineUtf8("update: the pass cannot go on: " + refusal);
    FailDownload("refused", refusalStatus_);
    inPrelude_ = false;
    return;
  }
  inPrelude_ = false;
  StartListFetch();
}

}  // namespace update
