// The update pass: which version files are fetched, what is out of date, in
// which order files and archive groups are downloaded, what is recorded,
// and how each download runs through Webpull. Plain logic: the window that
// runs it (or a test) provides the timer and the dialog's exits via PassHost.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini.h"
#include "platform/safe_fs.h"
#include "platform/window_messages.h"
#include "update/kept_lists.h"
#include "update/patch_index.h"
#include "update/sha256.h"
#include "update/webpull_api.h"

namespace update {

constexpr std::uint32_t UM_DOWNLOAD_ERROR = 1124;
// Posted by the library's done notice: a download has ended.
constexpr std::uint32_t UM_DOWNLOAD_DONE = 1125;
// Timer 2 of the dialog. With a library that tells when a download has
// ended, it only redraws (every kRedrawPeriodMs); with an older one it is a
// short poll, so that the end of a download is noticed at once.
constexpr int kProgressPeriodMs = 10;
constexpr int kRedrawPeriodMs = 100;
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

// The platform groups and the groups of one game, each entry followed by ",".
inline constexpr std::string_view kHallGroups =
    "hall_script,hall_image,hall_ui,hall_sound,hall_prop,game_script,game_image,game_ui,";
inline constexpr std::string_view kGameGroups = "script,ui,image,sound,";

struct DownloadRequest {
  std::string kind;        // "ver", "verser", a group key or a listed file
  std::string version;     // recorded when the download completes
  std::string remotePath;  // after the server address and "/"
  std::string localDir;    // relative to the install folder, empty or ending in "\"
  std::string localName;
};

// What the pass asks of the window it runs in.
class PassHost {
 public:
  virtual ~PassHost() = default;
  virtual void StartProgressTimer() = 0;  // PollProgress every kProgressPeriodMs
  virtual void StopProgressTimer() = 0;
  virtual void InvalidateProgressBand() = 0;
  // Posts the cancel command to the dialog (the pass has ended).
  virtual void PostCancel() = 0;
  virtual void EndDialog(int result) = 0;
  // Asks "是否取消更新?"; true for Yes.
  virtual bool ConfirmCancel() = 0;
};

// What the progress band shows for the current download.
struct ProgressBand {
  bool visible = false;     // only once bytes have arrived
  std::string sizeText;     // total in units of 1024, "k"; "--" while it is not known
  std::string percentText;  // "%", up to 100; empty while the size is not known
  std::string rateText;     // "/kbps"
  int barWidth = 0;         // 5 pixels a percent
};
ProgressBand MakeProgressBand(std::int64_t haveBytes, std::int64_t totalBytes, const std::string& rateText);
// A rate in bytes a second as the band shows it: the low 32 bits of its
// whole part, in units of 1024.
std::string RateInKilobytes(double rate);

// The pass as a whole, for the window: files installed of the files it
// has to fetch, bytes received of the sizes known so far, the pass's rate
// and, once it can be estimated, the seconds left.
struct PassProgress {
  int filesDone = 0;
  int filesToFetch = 0;  // 0 while the list is not known
  std::int64_t bytesDone = 0;
  std::int64_t bytesKnown = 0;  // sizes of the files whose size is known
  double rate = 0.0;            // bytes a second since the first file started
  int secondsLeft = -1;         // -1 while it cannot be estimated
};
// "3/20" and, with an estimate, "12s" (empty texts while unknown).
std::string FilesText(const PassProgress& progress);
std::string TimeLeftText(const PassProgress& progress);

// Hooks for checking downloads before anything of them is installed.
//
// Every download of a pass is received into a staging file beside its
// target (see staging.h) and only then installed by the pass, in one place.
//
// InstallCheck: called with the request and the complete staged file just
// before it is installed (ver.lua and verser.ini included), and with the
// SHA-256 of the staged bytes when the pass took it as it wrote them (a
// patched file), else null. Returning false
// installs and records nothing of that file: the staged file is removed and
// the download counts as one that failed after all its attempts (error
// notice, box, and the pass ends as failed and is retried later). Without a
// check every complete download is installed.
//
// Prelude: files that a platform pass fetches first, before ver.lua, each
// into the staging file of its own request (localDir + localName). When all
// have arrived, `accept` is called with their staged paths, in the order
// given; the staged files are removed when it returns, so it must take what
// it needs. Returning false (with `refusal` saying why, written to the log)
// ends the pass as a failed platform pass; a prelude file that cannot be
// downloaded does the same. A list the server answered 304 to is given as
// its kept copy (in the install folder under its own name), which is not
// removed. With no files, `accept` alone is called first
// (a gate). A game pass has no prelude.
//
// Prelude stages: further groups of prelude files, each named only once the
// stage before has been accepted (RELEASE once SHA256SUMS is known to list
// it). Each stage's `accept` gets the staged paths of every stage so far;
// all are removed when the prelude ends.
using InstallCheck =
    std::function<bool(const DownloadRequest& request, const std::string& stagedPath, const Sha256Digest* digest)>;
using PreludeAccept = std::function<bool(const std::vector<std::string>& stagedPaths, std::string& refusal)>;

class CUpdatePass {
 public:
  // `webpull` may be null (the library could not be loaded): no download
  // then starts and the pass waits. `pendingReplacement` is the application's
  // field that FinishForReplacement fills.
  CUpdatePass(PassHost& host, const WebpullApi* webpull, std::string& pendingReplacement);
  ~CUpdatePass();
  CUpdatePass(const CUpdatePass&) = delete;
  CUpdatePass& operator=(const CUpdatePass&) = delete;

  // Set-up, as the dialog does it before the pass starts.
  void SetArguments(std::string mode, std::string gameName);
  void ResetRunState();
  void ReadServer();  // update.ini [ServerDX] Address0

  void SetInstallCheck(InstallCheck check) { installCheck_ = std::move(check); }
  void SetPrelude(std::vector<DownloadRequest> files, PreludeAccept accept) {
    preludeStages_.clear();
    AddPreludeStage([files = std::move(files)] { return files; }, std::move(accept));
  }
  void AddPreludeStage(std::function<std::vector<DownloadRequest>()> files, PreludeAccept accept) {
    preludeStages_.push_back({std::move(files), std::move(accept)});
  }
  // The status line of a pass that a prelude refused, instead of the one of
  // a server that cannot be reached; set by the refusing `accept`.
  void SetRefusalStatus(std::string statusLine) { refusalStatus_ = std::move(statusLine); }
  // Patches (PATCHES at the server's root): before a changed file or group
  // is fetched whole, the index is fetched once per pass and, when it lists
  // a patch from the installed copy, the patch is fetched and applied
  // instead; any failure of it fetches the whole file. `indexWanted`, when
  // set, says whether the release has an index at all (a verified release
  // lists it in SHA256SUMS), so that none is asked for otherwise.
  void EnablePatches() { patchesOn_ = true; }
  void SetPatchIndexWanted(std::function<bool()> indexWanted) { patchIndexWanted_ = std::move(indexWanted); }
  // Downloads at once ([Update] Parallel, 1 keeps one after the other) and
  // the cap of their total rate in bytes a second (0: none).
  void SetParallel(int downloads) { parallel_ = downloads < 1 ? 1 : downloads; }
  void SetMaxRate(std::int64_t bytesPerSecond) { maxRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0; }
  int Parallel() const { return parallel_; }
  // True when the library reports the end of a download itself.
  bool CompletionIsPushed() const { return webpull_ && webpull_->SetDoneCB; }
  // Pauses before each new try of a failed pass: the first ones, then the
  // last one for ever. Retries are off while this is empty.
  void SetRetryDelays(std::vector<std::chrono::milliseconds> delays) { retryDelays_ = std::move(delays); }

  // The pass.
  void StartPass();
  void OnDownloadComplete();
  void BuildChangedList();
  void NextChangedFile();
  void NextHallGroup();
  void NextGameGroup();
  void CheckGroup(const std::string& localDir, const std::string& key, const std::string& remotePath,
                  const std::string& localName);
  void NextGroup();
  void FinishPass();
  void FinishForReplacement(const std::string& path);

  // Downloads.
  void StartDownload(const DownloadRequest& request);
  void PollProgress();
  // Message 1124: the library gave the download of `task` up (`error` is
  // its last transfer error).
  void OnDownloadError(HTTP_TASK task, int error = 0);
  static void WEBPULL_CALL OnTaskError(HTTP_TASK task, int error, int httpStatus);
  // Message 1125: `task` has ended.
  void OnDownloadDone(HTTP_TASK task);
  static void WEBPULL_CALL OnTaskDone(HTTP_TASK task, int status);
  // Makes the directories of a relative path, outermost first, relative to
  // the working directory; the last part (the file name) is not made.
  static void CreateDirs(std::string_view path, std::string_view base = {});

  // The dialog's cancel path; true when the dialog has been ended.
  void SetEscPressed() { escPressed_ = 1; }
  bool OnCancel();

  // State the window paints and tests read.
  const std::string& StatusText() const { return statusText_; }
  const std::string& CurrentFile() const { return currentFile_; }
  const std::string& RateText() const { return rateText_; }
  const std::string& Mode() const { return mode_; }
  const std::string& GameName() const { return gameName_; }
  const std::string& Url() const { return url_; }
  const std::string& LocalPath() const { return localPath_; }
  const std::string& ChangedFiles() const { return changedFiles_; }
  std::int64_t TotalBytes() const { return totalBytes_; }
  std::int64_t HaveBytes() const { return haveBytes_; }
  int LastStatus() const { return lastStatus_; }
  int ErrorCount() const { return errorCount_; }
  int ChangedCount() const { return changedCount_; }
  PassProgress Progress() const;
  // Downloads running (or complete, not yet installed) ahead of the pass's order.
  std::size_t AheadCount() const { return ahead_.size(); }
  bool Finished() const { return finished_ != 0; }
  bool HasTask() const { return currentTask_.load() != 0; }
  // A failed pass waiting for its next try.
  bool WaitingToRetry() const { return retryDue_.has_value(); }
  int FailedPasses() const { return failedPasses_; }
  platform::WindowHandle ErrorWindow() const { return window_; }

 private:
  using Clock = std::chrono::steady_clock;

  bool FetchingChangedFiles() const { return changedCount_ > 0 && outsideFileList_ == 0; }
  struct GroupTarget {
    std::string localDir, key, remotePath, localName;
  };
  static GroupTarget HallGroupTarget(const std::string& entry);
  GroupTarget GameGroupTarget(const std::string& group) const;
  // The request for a group whose installed version is older than ver.lua's.
  std::optional<DownloadRequest> OutOfDateGroup(const GroupTarget& target) const;
  void RemoveStaleStagingFiles();
  bool UpdaterWaiting() const;
  void ReportUnwritableFolder(const std::string& folder, const std::string& why);
  void StartListFetch();
  void BeginPreludeStage();
  void StartPreludeFile();
  void OnPreludeFileComplete();
  void FinishPrelude();
  // Starts the transfer of `request` into its staging file (or takes over
  // the one started ahead for it); a `stagingSuffix` makes it another file
  // for the same target (its patch), kept and removed together with the
  // target's own.
  void BeginTransfer(const DownloadRequest& request, const std::string& stagingSuffix = {});
  std::string UrlFor(const DownloadRequest& request) const;
  // The staging file of `request` (its folder made); empty with `error`.
  std::string StagedPathFor(const DownloadRequest& request, std::string* error,
                            const std::string& stagingSuffix = {}) const;
  // Lists are fetched conditionally: ver.lua, verser.ini, the prelude's.
  bool IsList(const DownloadRequest& request) const;
  // Opens and starts a task; 0 when none could be started.
  HTTP_TASK StartTask(const DownloadRequest& request, const std::string& url, const std::string& stagedPath,
                      bool& conditional);
  // What the pass fetches after the current download, in its order, as
  // far as it can be told now; at most `count` requests.
  std::vector<DownloadRequest> Upcoming(std::size_t count);
  // verser.ini's version of a listed file, as read once in this pass.
  std::string ListedVersion(const std::string& entry);
  // Starts downloads ahead of the pass up to Parallel at once.
  void FetchAhead();
  // Stops the downloads started ahead (their parts stay for a later pass).
  void DropAhead();
  // The current list came as 304 (its kept copy stands) or whole; keeps
  // its validators once it is in place.
  void KeepListValidators(const std::string& relativeList, const std::optional<Sha256Digest>& copy);
  void NoteFileInstalled();
  void PlanFilesToFetch();
  // Patches (patches.cpp): starts the index or the patch in place of
  // `request`; false when the whole file is to be fetched.
  bool StartPatchedDownload(const DownloadRequest& request);
  void FetchPatchIndex();
  // The request of the index itself (not a download started beside it).
  bool IsPatchIndexRequest(const DownloadRequest& request) const;
  void UseKeptPatchIndex();
  void KeepPatchIndex(const std::filesystem::path& staged);
  bool StartPatch();
  void OnSideFetchComplete();
  void OnSideFetchFailed(const std::string& why);
  void FetchWholeAfterPatch(const std::string& why);
  // Whether `request` may be fetched by a patch, so that it is not
  // fetched whole ahead of the pass.
  bool MayBePatched(const DownloadRequest& request) const;
  // The download of the current request has completed into stagedPath_.
  void OnTransferComplete();
  // Checks and installs the staged file of the current request; false when
  // nothing was installed (the staged file is then gone).
  bool InstallStaged();
  // Whether the staged file has the size the library counted for it.
  bool StagedIsWhole(const std::filesystem::path& staged, std::string* why) const;
  // Removes what the prelude has received so far.
  void DropPreludeFiles();
  void RecordGroup();
  // The run of listed files installed together: each is renamed into place
  // as it comes, and the run ends with one sync of each folder touched and
  // then one vercli.ini write naming their versions.
  void RecordInRun(const std::string& relativeFile, const std::string& version);
  void EndInstallRun();
  // Ends a run open for kRunSpan (the pass is waiting for a download).
  void EndInstallRunIfDue();
  // After a listed file: the next one, or the end of the list.
  void NextAfterChangedFile();
  void SkipCurrent(const std::string& why);
  void CloseTask(HTTP_TASK task);
  // A download that failed for good: the error notice and the end of the pass.
  void FailDownload(const std::string& why, const std::string& statusLine = {});
  // Ends the pass as failed; it is tried again after the next retry delay.
  void FailPass(const std::string& statusLine);
  void PollRetry();
  void OpenDownloadPage();  // at most once per run
  void ResetPassState();

  // The one task of the process and the window its errors are posted to.
  static std::atomic<HTTP_TASK> currentTask_;
  static std::atomic<platform::WindowHandle> errorWindow_;
  // The HTTP status of the current task's last failed answer (0 for none).
  static std::atomic<int> failedStatus_;

  PassHost& host_;
  const WebpullApi* webpull_;
  std::string& pendingReplacement_;
  platform::WindowHandle window_ = 0;

  int escPressed_ = 0;
  int finished_ = 0;
  std::string hallGroups_, gameGroups_, changedFiles_;
  std::string server_, mode_, gameName_;
  std::string currentFile_, localPath_, rateText_, url_, kind_, statusText_, recordVersion_;
  int timeLeft_ = 0, timeRun_ = 0, lastStatus_ = 0;
  std::int64_t totalBytes_ = 0, haveBytes_ = 0;
  int errorCount_ = 0;
  int changedCount_ = 0, changedIndex_ = 0;
  bool updaterDownloaded_ = false;
  int outsideFileList_ = 1;

  // The request being downloaded and the staging file it is received into.
  DownloadRequest request_;
  std::string stagedPath_;
  std::int64_t completedTotal_ = 0;  // the library's size of the completed file, 0 unknown
  InstallCheck installCheck_;
  struct PreludeStage {
    std::function<std::vector<DownloadRequest>()> files;
    PreludeAccept accept;
  };
  std::vector<PreludeStage> preludeStages_;
  std::size_t preludeStage_ = 0;
  std::vector<DownloadRequest> preludeFiles_;  // of every stage so far
  std::string refusalStatus_;
  bool inPrelude_ = false;
  std::size_t preludeIndex_ = 0;
  std::vector<std::string> preludeStaged_;
  std::vector<bool> preludeKept_;  // the staged path is the kept copy (a 304)
  std::vector<ListValidators> preludeValidators_;
  std::vector<std::optional<Sha256Digest>> preludeDigests_;

  // Downloads started ahead of the pass's order.
  struct AheadDownload {
    DownloadRequest request;
    std::string url, stagedPath;
    HTTP_TASK task = 0;
    bool conditional = false;
  };
  std::vector<AheadDownload> ahead_;

  // The open install run (see RecordInRun).
  struct RunRecord {
    std::string file, version;
    std::string folder;  // its folder's path, empty when its rename was durable already
  };
  static constexpr std::size_t kRunFiles = 256;
  static constexpr std::chrono::milliseconds kRunSpan{200};
  std::vector<RunRecord> runRecords_;
  std::map<std::string, platform::SafeFolder> runFolders_;  // renamed into, not yet synced
  std::string installedFolder_;                             // of the file InstallStaged renamed last
  Clock::time_point runStarted_{};
  int parallel_ = 4;
  std::int64_t maxRate_ = 0;
  std::optional<platform::IniSection> listed_;  // verser.ini [vers] as read this pass
  int updaterListedLeft_ = 0;                   // entries of update1.exe still in changedFiles_
  bool conditional_ = false;                    // the current download asked with validators
  bool notModified_ = false;                    // it was answered 304: the kept copy stands
  ListValidators answerValidators_;             // what its answer named
  std::set<std::string> fetchWhole_;            // lists whose kept copy failed its check this pass
  bool keptListUsed_ = false;                   // this pass took a list as its kept copy (a 304)
  // A pass that failed after using kept copies asks for every list whole
  // from then on: a server whose validators did not change with a file
  // (rewritten within the same second) cannot hold the run on a stale list.
  bool listsWhole_ = false;

  // The pass as a whole.
  int filesDone_ = 0, filesToFetch_ = 0;
  std::int64_t bytesInstalled_ = 0, bytesKnownInstalled_ = 0;
  std::optional<Clock::time_point> firstFileStart_;

  Clock::time_point lastRedraw_{};
  bool failureShown_ = false;  // the box and the download page, once per run
  std::vector<std::chrono::milliseconds> retryDelays_{std::chrono::seconds(5), std::chrono::seconds(15),
                                                      std::chrono::seconds(30), std::chrono::seconds(60)};
  std::optional<Clock::time_point> retryDue_;
  std::string failureLine_;
  int retryShownSeconds_ = -1;
  bool pageOpened_ = false;
  bool allowOffline_ = false;  // update.ini [Update] AllowOffline=1
  // update.ini [Update] LowSpeedLimit (bytes/s) and LowSpeedTime (s): a
  // transfer slower than this for that long fails like a cut; 0 keeps the
  // download library's defaults.
  int lowSpeedLimit_ = 0;
  int lowSpeedTime_ = 0;
  int failedPasses_ = 0;

  // Patches: what is fetched besides the request itself, the whole file's
  // request while its patch is fetched, and this pass's index.
  enum class SideFetch { None, PatchIndex, Patch };
  bool patchesOn_ = false;
  std::function<bool()> patchIndexWanted_;
  SideFetch sideFetch_ = SideFetch::None;
  bool patchIndexTried_ = false;
  std::optional<PatchIndex> patchIndex_;
  DownloadRequest wholeRequest_;
  PatchEntry patch_;
  std::string patchBaseBytes_;  // the installed copy's bytes, read once to hash them and to apply the patch
  std::optional<Sha256Digest> stagedDigest_;  // of the staged file's bytes, taken as they were written
};

}  // namespace update
