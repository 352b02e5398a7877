// Installing what a download brought: the complete staged file is checked,
// then moved over its target in one rename, so that the installed file is
// either the old one or the new one, never a part of either.
#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "update/archive_check.h"
#include "update/install_dir.h"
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
  const std::optional<platform::SafeFolder> folder = OpenFolderOf(currentFile_, false, &error);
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
  if (installCheck_ && !installCheck_(request_, (folder->Path() / staged).string())) {
    folder->Remove(staged);
    platform::WriteDebugLineUtf8("update: " + platform::AnsiToUtf8(currentFile_) + " did not pass its check");
    FailDownload("refused by its check");
    return false;
  }
  const std::string target = folder->EntryName(platform::AnsiToUtf8(FileNameOf(currentFile_)));
  folder->SetModeLike(staged, target, IsProgramName(target));
  if (!folder->Rename(staged, target, &error)) {
    folder->Remove(staged);
    FailDownload("cannot put it in place: " + error);
    return false;
  }
  return true;
}

void CUpdatePass::StartPreludeFile() {
  const DownloadRequest& file = preludeFiles_[preludeIndex_];
  CreateDirs(file.localDir);
  BeginTransfer(file);
}

void CUpdatePass::OnPreludeFileComplete() {
  preludeStaged_.push_back(platform::NativePathAnsi(stagedPath_).string());
  std::string why;
  if (!StagedIsWhole(preludeStaged_.back(), &why)) {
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
  for (const std::string& path : preludeStaged_) platform::DeleteFileAt(path);
  preludeStaged_.clear();
}

void CUpdatePass::FinishPrelude() {
  std::string refusal;
  const bool accepted = !preludeAccept_ || preludeAccept_(preludeStaged_, refusal);
  DropPreludeFiles();
  if (!accepted) {
    platform::WriteDebugLineUtf8("update: the pass cannot go on: " + refusal);
    FailDownload("refused");
    inPrelude_ = false;
    return;
  }
  inPrelude_ = false;
  StartListFetch();
}

}  // namespace update
