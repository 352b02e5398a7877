// Downloads ahead of the pass: while the pass installs its files one after
// the other in its own order, up to [Update] Parallel downloads of the files
// that come next run at once, each into its own staging file. Nothing is
// installed out of order; a download started ahead is taken over when the
// pass reaches its file, and stopped (its part kept) when the pass ends
// another way.
#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "update/install_dir.h"
#include "update/safe_path.h"
#include "update/update_pass.h"
#include "update/version_compare.h"

namespace update {
bool CUpdatePass::IsList(const DownloadRequest& request) const {
  if (EqualsNoCase(request.kind, "ver") || EqualsNoCase(request.kind, "verser")) return true;
  return std::any_of(preludeFiles_.begin(), preludeFiles_.end(), [&request](const DownloadRequest& file) {
    return file.localDir == request.localDir && file.localName == request.localName;
  });
}

std::string CUpdatePass::ListedVersion(const std::string& entry) {
  if (!listed_) listed_ = ReadInstallSection("verser.ini", "vers");
  return SectionValue(*listed_, entry);
}

std::optional<DownloadRequest> CUpdatePass::OutOfDateGroup(const GroupTarget& target) const {
  if (!IsSafeRelativePath(target.localDir + target.localName)) return std::nullopt;
  const std::string installed = ReadIniValue(InstallFile(target.localDir + "game.ini"), "VERSION", "version");
  const std::string serverVersion = ReadInstallIni("ver.lua", "vers", target.key);
  if (!CompareVersions(installed, serverVersion)) return std::nullopt;
  return DownloadRequest{target.key, serverVersion, target.remotePath, target.localDir, target.localName};
}

std::vector<DownloadRequest> CUpdatePass::Upcoming(std::size_t count) {
  std::vector<DownloadRequest> next;
  auto full = [&next, count] { return next.size() >= count; };
  auto groups = [&](std::string hall, std::string game) {
    while (!full() && !hall.empty()) {
      if (auto request = OutOfDateGroup(HallGroupTarget(TakeFirst(hall)))) next.push_back(*request);
    }
    while (!full() && !game.empty() && game.front() != ',') {
      if (auto request = OutOfDateGroup(GameGroupTarget(TakeFirst(game)))) next.push_back(*request);
    }
  };
  const bool listFetch = inPrelude_ || EqualsNoCase(kind_, "ver") || EqualsNoCase(kind_, "verser");
  if (listFetch) {
    // The lists come one after the other, as a server expects them: each is
    // small (mostly a 304), and what follows depends on them.
  } else if (FetchingChangedFiles()) {
    // Only the head of the list is looked at: it can be long.
    for (std::size_t at = 0; !full() && at < changedFiles_.size() && changedFiles_[at] != ',';) {
      const std::size_t comma = changedFiles_.find(',', at);
      const std::string entry = changedFiles_.substr(at, comma - at);
      at = comma == std::string::npos ? changedFiles_.size() : comma + 1;
      std::string remotePath = entry;
      std::replace(remotePath.begin(), remotePath.end(), '\\', '/');
      next.push_back({entry, ListedVersion(entry), remotePath, "", entry});
    }
    // The groups follow unless a new updater is among the files: the pass
    // then ends for the replacement.
    const bool replacement = updaterDownloaded_ || EqualsNoCase(currentFile_, "update1.exe") ||
                             updaterListedLeft_ > 0 || (!full() && UpdaterWaiting());
    if (!full() && !replacement) groups(std::string(kHallGroups), {});
  } else {
    groups(hallGroups_, gameGroups_);
  }
  return next;
}

void CUpdatePass::FetchAhead() {
  if (!webpull_ || parallel_ <= 1) return;
  const std::vector<DownloadRequest> next = Upcoming(static_cast<std::size_t>(parallel_ - 1));
  auto same = [](const DownloadRequest& a, const DownloadRequest& b) {
    return a.localDir == b.localDir && a.localName == b.localName && a.version == b.version;
  };
  for (const DownloadRequest& request : next) {
    if (ahead_.size() + 1 >= static_cast<std::size_t>(parallel_)) break;
    // Most of what comes next is under way already: known without opening its folder.
    const bool underWay =
        same(request, request_) ||
        std::any_of(ahead_.begin(), ahead_.end(), [&](const AheadDownload& a) { return same(a.request, request); });
    if (underWay) continue;
    const std::string url = UrlFor(request);
    std::string error;
    const std::string staged = StagedPathFor(request, &error);
    // A file that cannot be staged is passed over when the pass reaches it.
    if (staged.empty() || staged == stagedPath_ || MayBePatched(request)) continue;
    const bool known =
        std::any_of(ahead_.begin(), ahead_.end(), [&staged](const AheadDownload& a) { return a.stagedPath == staged; });
    if (known) continue;
    AheadDownload download{request, url, staged, 0, false};
    download.task = StartTask(request, url, staged, download.conditional);
    if (download.task == 0) break;  // the library takes no more now; the pass starts it in its turn
    ahead_.push_back(std::move(download));
  }
}

void CUpdatePass::DropAhead() {
  for (const AheadDownload& download : ahead_) CloseTask(download.task);
  ahead_.clear();
}

void CUpdatePass::PlanFilesToFetch() {
  // Counted once the list is known: the changed files, and the groups out
  // of date unless a new updater ends the pass before them.
  int groups = 0;
  const bool replacement = updaterListedLeft_ > 0 || UpdaterWaiting();
  if (!replacement) {
    std::string hall = EqualsNoCase(mode_, "-a") ? std::string(kHallGroups) : std::string();
    while (!hall.empty()) groups += OutOfDateGroup(HallGroupTarget(TakeFirst(hall))) ? 1 : 0;
    std::string game = EqualsNoCase(mode_, "-a") ? std::string() : std::string(kGameGroups);
    while (!game.empty()) groups += OutOfDateGroup(GameGroupTarget(TakeFirst(game))) ? 1 : 0;
  }
  filesToFetch_ = changedCount_ + groups;
}

void CUpdatePass::NoteFileInstalled() {
  filesDone_ += 1;
  bytesInstalled_ += haveBytes_;
  bytesKnownInstalled_ += std::max(totalBytes_, haveBytes_);
}

PassProgress CUpdatePass::Progress() const {
  PassProgress progress;
  progress.filesDone = filesDone_;
  progress.filesToFetch = std::max(filesToFetch_, filesDone_);
  progress.bytesDone = bytesInstalled_;
  progress.bytesKnown = bytesKnownInstalled_;
  int sized = filesDone_;
  auto add = [&](HTTP_TASK task) {
    if (task == 0 || !webpull_) return;
    const std::int64_t total = webpull_->GetTotalFileSize(task);
    progress.bytesDone += webpull_->GetTotalHaveFileSize(task);
    if (total > 0) {
      progress.bytesKnown += total;
      sized += 1;
    }
  };
  const bool listFetch = inPrelude_ || EqualsNoCase(kind_, "ver") || EqualsNoCase(kind_, "verser");
  if (!listFetch) add(currentTask_.load());
  for (const AheadDownload& download : ahead_) add(download.task);
  if (!firstFileStart_) return progress;
  const double seconds = std::chrono::duration<double>(Clock::now() - *firstFileStart_).count();
  if (seconds > 0) progress.rate = static_cast<double>(progress.bytesDone) / seconds;
  // The files not yet sized are taken at the mean size of those that are.
  const int unsized = std::max(0, progress.filesToFetch - sized);
  if (progress.rate > 0 && sized > 0 && progress.filesToFetch > 0) {
    const double mean = static_cast<double>(progress.bytesKnown) / sized;
    const double left = static_cast<double>(progress.bytesKnown - progress.bytesDone) + mean * unsized;
    progress.secondsLeft = static_cast<int>(std::min(std::ceil(std::max(0.0, left) / progress.rate), 359999.0));
  }
  return progress;
}

std::string FilesText(const PassProgress& progress) {
  if (progress.filesToFetch <= 0) return {};
  return std::to_string(progress.filesDone) + "/" + std::to_string(progress.filesToFetch);
}

std::string TimeLeftText(const PassProgress& progress) {
  if (progress.secondsLeft < 0) return {};
  const int s = progress.secondsLeft;
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m" + std::to_string(s % 60) + "s";
  return std::to_string(s / 3600) + "h" + std::to_string(s / 60 % 60) + "m";
}

}  // namespace update
