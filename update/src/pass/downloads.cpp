// One download at a time through Webpull: URL and local path, directories,
// the task, its progress every two seconds and its error notices; and the
// pass's exit through the dialog's cancel path.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/safe_fs.h"
#include "update/install_dir.h"
#include "update/staging.h"
#include "update/update_pass.h"
#include "update/url_path.h"

namespace update {

std::atomic<HTTP_TASK> CUpdatePass::currentTask_{0};
std::atomic<int> CUpdatePass::failedStatus_{0};
std::atomic<platform::WindowHandle> CUpdatePass::errorWindow_{0};

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The low 32 bits of the rate truncated to an integer, in units of 1024.
std::string RateInKilobytes(double rate) {
  // Rates below 1, and values that are not numbers, stay 0. Huge rates are capped first, because
  // converting a double that does not fit is undefined. A rate of 2097152.0 gives "2048".
  std::int64_t whole = 0;
  if (rate >= 1.0) {
    whole = rate >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rate);
  }
  return std::to_string(static_cast<std::uint32_t>(whole) >> 10);
}

namespace {

// A validator field of a complete task's answer; empty from an older library.
std::string AnswerFieldOf(const WebpullApi* webpull, HTTP_TASK task, int field) {
  if (!webpull || !webpull->GetAnswerField) return {};
  char buffer[1025];
  const int length = webpull->GetAnswerField(task, field, buffer, static_cast<int>(sizeof buffer));
  // One that did not fit is of no use as a condition.
  return length > 0 && static_cast<std::size_t>(length) < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::u16string Wide(std::string_view ansi) { return platform::AnsiToWide(ansi).value_or(std::u16string()); }

// update.ini [Update] KEY as a whole number above 0, else 0 (the default).
int PositiveIniNumber(const char* key) {
  const std::string text = ReadInstallIni("update.ini", "Update", key);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}
}  // namespace

// With 512000 of 2048000 bytes the band reads "2000k" and "25%", and the bar is 125 wide out of at
// most 500. While nothing has arrived the band stays invisible.
ProgressBand MakeProgressBand(std::int64_t haveBytes, std::int64_t totalBytes, const std::string& rateText) {
  ProgressBand band;
  if (haveBytes <= 0) return band;
  band.visible = true;
  band.rateText = rateText + "/kbps";
  if (totalBytes <= 0) {
    // The size is not known yet: no figures that would have to be guessed.
    band.sizeText = "--";
    return band;
  }
  const std::int64_t percent = std::clamp<std::int64_t>(haveBytes * 100 / totalBytes, 0, 100);
  band.sizeText = std::to_string(static_cast<std::uint32_t>(totalBytes) >> 10) + "k";
  band.percentText = std::to_string(percent) + "%";
  band.barWidth = static_cast<int>(percent) * 5;
  return band;
}

CUpdatePass::CUpdatePass(PassHost& host, const WebpullApi* webpull, std::string& pendingReplacement)
    : host_(host), webpull_(webpull), pendingReplacement_(pendingReplacement) {
  window_ =
      platform::RegisterWindow([this](std::uint32_t msg, platform::WParam w, platform::LParam l) -> std::intptr_t {
        if (msg == UM_DOWNLOAD_ERROR) OnDownloadError(static_cast<HTTP_TASK>(w), static_cast<int>(l));
        if (msg == UM_DOWNLOAD_DONE) OnDownloadDone(static_cast<HTTP_TASK>(w));
        return 0;
      });
  errorWindow_.store(window_);
}

CUpdatePass::~CUpdatePass() {
  platform::WindowHandle mine = window_;
  errorWindow_.compare_exchange_strong(mine, 0);
  platform::UnregisterWindow(window_);
  // A transfer still running when the window has gone is stopped, so that
  // its partial file does not stay behind.
  if (HTTP_TASK task = currentTask_.exchange(0)) CloseTask(task);
  DropAhead();
  DropPreludeFiles();
  EndInstallRun();
}

void CUpdatePass::SetArguments(std::string mode, std::string gameName) {
  mode_ = std::move(mode);
  gameName_ = std::move(gameName);
}

// A retry calls ResetPassState alone, so errorCount_ survives it. Neither reset touches
// failedPasses_, failureShown_ or pageOpened_.
void CUpdatePass::ResetRunState() {
  ResetPassState();
  localPath_.clear();
  errorCount_ = 0;
}

// What one pass builds up; a pass tried again starts from here.
void CUpdatePass::ResetPassState() {
  EndInstallRun();
  totalBytes_ = haveBytes_ = 0;
  changedFiles_.clear();
  hallGroups_.clear();
  gameGroups_.clear();
  changedCount_ = changedIndex_ = 0;
  updaterDownloaded_ = false;
  outsideFileList_ = 1;
  inPrelude_ = false;
  preludeStage_ = preludeIndex_ = 0;
  DropPreludeFiles();
  DropAhead();
  listed_.reset();
  updaterListedLeft_ = 0;
  fetchWhole_.clear();
  keptListUsed_ = false;
  filesDone_ = filesToFetch_ = 0;
  bytesInstalled_ = bytesKnownInstalled_ = 0;
  firstFileStart_.reset();
  refusalStatus_.clear();
  sideFetch_ = SideFetch::None;
  patchIndexTried_ = false;
  patchIndex_.reset();
  std::string().swap(patchBaseBytes_);
  stagedDigest_.reset();
  lastStatus_ = 0;
  currentFile_.clear();
}

void CUpdatePass::ReadServer() {
  server_ = ReadInstallIni("update.ini", "ServerDX", "Address0");
  allowOffline_ = ReadInstallIni("update.ini", "Update", "AllowOffline") == "1";
  lowSpeedLimit_ = PositiveIniNumber("LowSpeedLimit");
  lowSpeedTime_ = PositiveIniNumber("LowSpeedTime");
  // Absent or unreadable values keep the defaults; the figures are bounded
  // so that a typing slip cannot open hundreds of connections.
  const std::string parallel = ReadInstallIni("update.ini", "Update", "Parallel");
  if (!parallel.empty()) {
    char* end = nullptr;
    const long value = std::strtol(parallel.c_str(), &end, 10);
    if (end != parallel.c_str() && *end == '\0' && value >= 1) SetParallel(static_cast<int>(std::min(value, 16L)));
  }
  const std::string maxRate = ReadInstallIni("update.ini", "Update", "MaxRate");
  if (!maxRate.empty()) {
    char* end = nullptr;
    const long long value = std::strtoll(maxRate.c_str(), &end, 10);
    if (end != maxRate.c_str() && *end == '\0' && value >= 0) {
      SetMaxRate(static_cast<std::int64_t>(std::min<long long>(value, 1LL << 32)) * 1024);
    }
  }
}

// Leaves currentTask_ alone; callers clear it themselves.
void CUpdatePass::CloseTask(HTTP_TASK task) {
  if (!webpull_) return;
  webpull_->Release(task);
  webpull_->Close(task);
}

void CUpdatePass::CreateDirs(std::string_view path, std::string_view base) {
  const std::size_t slash = path.find('\\');
  if (path.empty() || slash == std::string_view::npos || slash == 0) return;
  std::string dir(path.substr(0, slash));
  if (!base.empty()) dir = std::string(base) + "\\" + dir;
  // Made without following links; a failure shows when the folder is used.
  std::string ignored;
  platform::SafeFolder::Open(".", platform::AnsiToUtf8(dir), true, &ignored);
  const std::string_view rest = path.substr(slash + 1);
  if (!rest.empty()) CreateDirs(rest, dir);
}

void CUpdatePass::StartDownload(const DownloadRequest& request) {
  kind_ = request.kind;
  const bool versionFile = (EqualsNoCase(request.kind, "ver") && EqualsNoCase(request.remotePath, "ver.lua")) ||
                           (EqualsNoCase(request.kind, "verser") && EqualsNoCase(request.remotePath, "verser.ini"));
  if (!versionFile) {
    CreateDirs(FetchingChangedFiles() ? request.localName : request.localDir);
    recordVersion_ = request.version;
    if (StartPatchedDownload(request)) return;
  }
  BeginTransfer(request);
}

std::string CUpdatePass::UrlFor(const DownloadRequest& request) const {
  // An address that names its scheme (https for a verified connection) is
  // taken as it stands.
  const bool hasScheme = StartsWithNoCase(server_, "http://") || StartsWithNoCase(server_, "https://");
  return (hasScheme ? server_ : "http://" + server_) + "/" + EncodeUrlPath(request.remotePath);
}

std::string CUpdatePass::StagedPathFor(const DownloadRequest& request, std::string* error,
                                       const std::string& stagingSuffix) const {
  const std::string relative = request.localDir + request.localName;
  const std::optional<platform::SafeFolder> folder = OpenFolderOf(relative, true, error);
  if (!folder) return {};
  return platform::Utf8ToAnsi((folder->Path() / (StagingName(relative, request.version) + stagingSuffix)).string());
}

HTTP_TASK CUpdatePass::StartTask(const DownloadRequest& request, const std::string& url, const std::string& stagedPath,
                                 bool& conditional) {
  conditional = false;
  const HTTP_TASK task = webpull_->Open();
  if (task == 0) return 0;
  webpull_->Init(task, url.c_str(), stagedPath.c_str(), "", "");
  webpull_->SetErrorCB(task, &CUpdatePass::OnTaskError);
  if (webpull_->SetDoneCB) webpull_->SetDoneCB(task, &CUpdatePass::OnTaskDone);
  if (webpull_->SetLowSpeed) webpull_->SetLowSpeed(task, lowSpeedLimit_, lowSpeedTime_);
  // The files are synced on the library's workers, many at once; the
  // rename that installs one then finds nothing left to write.
  if (webpull_->SetSync) webpull_->SetSync(task, 1);
  if (webpull_->SetMaxRate && maxRate_ > 0) webpull_->SetMaxRate(task, std::max<std::int64_t>(1, maxRate_ / parallel_));
  const std::string relative = request.localDir + request.localName;
  const bool list = IsList(request) || IsPatchIndexRequest(request);
  if (list && webpull_->SetCondition && webpull_->GetAnswerField && !listsWhole_ && !fetchWhole_.count(relative)) {
    if (const std::optional<ListValidators> kept = KeptValidators(relative)) {
      webpull_->SetCondition(task, kept->etag.c_str(), kept->lastModified.c_str());
      conditional = true;
    }
  }
  if (webpull_->Execute(task)) return task;
  CloseTask(task);
  return 0;
}

void CUpdatePass::BeginTransfer(const DownloadRequest& request, const std::string& stagingSuffix) {
  request_ = request;
  url_ = UrlFor(request);
  localPath_ = GetInstallDir() + request.localDir + request.localName;
  currentFile_ = request.localDir + request.localName;
  notModified_ = false;
  answerValidators_ = {};
  stagedDigest_.reset();
  // A download started ahead for this very request knows its staging file.
  const auto started = std::find_if(ahead_.begin(), ahead_.end(), [&](const AheadDownload& a) {
    return stagingSuffix.empty() && a.url == url_ && a.request.localDir == request.localDir &&
           a.request.localName == request.localName && a.request.version == request.version;
  });
  std::string error;
  stagedPath_ = started != ahead_.end() ? started->stagedPath : StagedPathFor(request, &error, stagingSuffix);
  if (stagedPath_.empty()) {
    platform::WriteDebugLineUtf8("update: skipping " + platform::AnsiToUtf8(currentFile_) + ": " + error);
    SkipCurrent(error);
    return;
  }

  host_.StopProgressTimer();
  if (!webpull_) {
    platform::WriteDebugLineUtf8("update: no download library, cannot fetch " + platform::AnsiToUtf8(url_));
    return;
  }
  if (!firstFileStart_ && !IsList(request)) firstFileStart_ = Clock::now();
  HTTP_TASK task = 0;
  if (started != ahead_.end()) {
    task = started->task;
    conditional_ = started->conditional;
    ahead_.erase(started);
  } else {
    task = StartTask(request, url_, stagedPath_, conditional_);
  }
  failedStatus_.store(0);
  currentTask_.store(task);
  if (task == 0) return;
  host_.StartProgressTimer();
  FetchAhead();
  // A download started ahead may have ended already: its notice came
  // while it was not the current one.
  const int status = webpull_->GetStatus(task);
  if (status == HTTP_TASK_COMPLETE || status == HTTP_TASK_NOT_MODIFIED) {
    platform::PostWindowMessage(window_, UM_DOWNLOAD_DONE, static_cast<platform::WParam>(task), 0);
  } else if (status == HTTP_TASK_FAILED) {
    platform::PostWindowMessage(window_, UM_DOWNLOAD_ERROR, static_cast<platform::WParam>(task), 0);
  }
}

void CUpdatePass::PollProgress() {
  if (retryDue_) {
    PollRetry();
    return;
  }
  // While the pass waits for a download, the files installed before it
  // are recorded.
  EndInstallRunIfDue();
  const HTTP_TASK task = currentTask_.load();
  if (task == 0 || !webpull_) return;
  totalBytes_ = webpull_->GetTotalFileSize(task);
  haveBytes_ = webpull_->GetTotalHaveFileSize(task);
  lastStatus_ = webpull_->GetStatus(task);
  timeLeft_ = webpull_->GetTimeLeft(task);
  timeRun_ = webpull_->GetTimeRuned(task);
  rateText_ = RateInKilobytes(webpull_->GetDownloadRate(task));
  const bool fetchingInfo = inPrelude_ || EqualsNoCase(kind_, "ver");
  switch (lastStatus_) {
    case HTTP_TASK_CONNECTING:
      statusText_ = Narrow(fetchingInfo ? "获取信息..." : "更新文件...");
      break;
    case HTTP_TASK_RECEIVING:
      if (!fetchingInfo) statusText_ = Narrow("更新文件...");
      break;
    case HTTP_TASK_COMPLETE:
      // Asked again now that the file is complete: what came first may
      // have been an answer that was given up.
      completedTotal_ = webpull_->GetTotalFileSize(task);
      answerValidators_ = {AnswerFieldOf(webpull_, task, HTTP_FIELD_ETAG),
                           AnswerFieldOf(webpull_, task, HTTP_FIELD_LAST_MODIFIED)};
      CloseTask(task);
      currentTask_.store(0);
      OnTransferComplete();
      break;
    case HTTP_TASK_NOT_MODIFIED:
      CloseTask(task);
      currentTask_.store(0);
      if (!conditional_ && sideFetch_ != SideFetch::None) {
        OnSideFetchFailed("a 304 to a request without a condition");
        break;
      }
      if (!conditional_) {
        FailDownload("a 304 to a request without a condition");
        break;
      }
      notModified_ = true;
      keptListUsed_ = true;
      OnTransferComplete();
      break;
    default:
      break;
  }
  const Clock::time_point now = Clock::now();
  // Redrawn at most once a period, however many files end in it.
  if (now - lastRedraw_ >= std::chrono::milliseconds(kRedrawPeriodMs)) {
    lastRedraw_ = now;
    host_.InvalidateProgressBand();
  }
}

void CUpdatePass::OnTransferComplete() {
  if (sideFetch_ != SideFetch::None) {
    OnSideFetchComplete();
    return;
  }
  if (inPrelude_) {
    OnPreludeFileComplete();
    return;
  }
  if (InstallStaged()) OnDownloadComplete();
}

void WEBPULL_CALL CUpdatePass::OnTaskDone(HTTP_TASK task, int) {
  if (task != 0 && task == currentTask_.load()) {
    platform::PostWindowMessage(errorWindow_.load(), UM_DOWNLOAD_DONE, static_cast<platform::WParam>(task), 0);
  }
}

void CUpdatePass::OnDownloadDone(HTTP_TASK task) {
  // A failed download has its own notice; the poll takes up the others.
  if (task == 0 || task != currentTask_.load() || retryDue_) return;
  if (webpull_ && webpull_->GetStatus(task) != HTTP_TASK_FAILED) PollProgress();
}

void WEBPULL_CALL CUpdatePass::OnTaskError(HTTP_TASK task, int error, int httpStatus) {
  if (task != 0 && task == currentTask_.load()) {
    failedStatus_.store(httpStatus);
    platform::PostWindowMessage(errorWindow_.load(), UM_DOWNLOAD_ERROR, static_cast<platform::WParam>(task), error);
  }
}

void CUpdatePass::OnDownloadError(HTTP_TASK task, int error) {
  // The library has given the download up after all its attempts.
  if (task == 0 || task != currentTask_.load()) return;
  currentTask_.store(0);
  CloseTask(task);
  if (sideFetch_ != SideFetch::None) {
    OnSideFetchFailed("its download failed (error " + std::to_string(error) + ")");
    return;
  }
  constexpr int kWriteError = 23;  // the file could not be written
  const std::size_t slash = localPath_.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? GetInstallDir() : localPath_.substr(0, slash + 1);
  std::string why;
  if (error == kWriteError && !platform::CanWriteFolder(platform::NativePathAnsi(folder), &why)) {
    ReportUnwritableFolder(folder, why);
    return;
  }
  // The library gives a file the server says it does not have up at once;
  // other failures only after all its attempts.
  const int status = failedStatus_.exchange(0);
  FailDownload(status == 404 || status == 410 ? "the server has no such file (HTTP " + std::to_string(status) + ")"
                                              : "every attempt failed");
}

void CUpdatePass::OpenDownloadPage() {
  if (pageOpened_) return;
  pageOpened_ = true;
  platform::ShellOpen(Wide(ReadInstallIni("local.ini", "URL", "down")));
}

void CUpdatePass::FailDownload(const std::string& why, const std::string& statusLine) {
  errorCount_ += 1;
  platform::WriteDebugLineUtf8("update: download failed: " + platform::AnsiToUtf8(url_) + ": " + why);
  const bool listFetch = inPrelude_ || EqualsNoCase(kind_, "ver") || EqualsNoCase(kind_, "verser");
  if (!statusLine.empty()) {
    FailPass(statusLine);
  } else {
    FailPass(listFetch ? Narrow("无法连接更新服务器 ") + server_ : Narrow("下载失败：") + currentFile_);
  }
  if (failureShown_) return;
  failureShown_ = true;
  OpenDownloadPage();
  platform::ShowMessageBox(0, u"下载失败，请从网站下载或重新尝试！", u"确定", platform::MB_OK_BUTTON);
}

void CUpdatePass::FailPass(const std::string& statusLine) {
  failedPasses_ += 1;
  // What the pass installed so far is recorded: the next try fetches only the rest.
  EndInstallRun();
  if (keptListUsed_) listsWhole_ = true;
  if (HTTP_TASK task = currentTask_.exchange(0)) CloseTask(task);
  // A manifest without its signature (or the other way round) is of no use
  // to a later pass, which fetches both again.
  DropAhead();
  DropPreludeFiles();
  currentFile_.clear();
  haveBytes_ = totalBytes_ = 0;
  lastStatus_ = HTTP_TASK_FAILED;
  statusText_ = statusLine;
  host_.InvalidateProgressBand();
  if (allowOffline_ && failedPasses_ == 1 && mode_ == "-a") {
    platform::WriteDebugLineUtf8("update: playing offline after a failed pass");
    FinishPass();
    return;
  }
  if (retryDelays_.empty()) return;
  const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(failedPasses_ - 1), retryDelays_.size() - 1);
  retryDue_ = Clock::now() + retryDelays_[step];
  failureLine_ = statusLine;
  retryShownSeconds_ = -1;
  PollRetry();
  host_.StartProgressTimer();
}

void CUpdatePass::PollRetry() {
  const Clock::time_point now = Clock::now();
  if (now >= *retryDue_) {
    // Cleared before StartPass, which may fail immediately and set a new retry time.
    retryDue_.reset();
    platform::WriteDebugLineUtf8("update: trying the pass again");
    ResetPassState();
    StartPass();
    return;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*retryDue_ - now).count();
  // Rounded up: 4001 ms shows 5 and 1 ms shows 1.
  const int seconds = static_cast<int>((left + 999) / 1000);
  if (seconds == retryShownSeconds_) return;
  retryShownSeconds_ = seconds;
  statusText_ = failureLine_ + Narrow("，") + std::to_string(seconds) + Narrow(" 秒后重试...");
  host_.InvalidateProgressBand();
}

bool CUpdatePass::OnCancel() {
  if (escPressed_) {
    escPressed_ = 0;
    // Only Escape during an unfinished pass asks for confirmation; a refusal keeps the dialog
    // open.
    if (finished_ == 0 && !host_.ConfirmCancel()) return false;
  }
  if (lastStatus_ == HTTP_TASK_RECEIVING && finished_ == 0) OpenDownloadPage();
  host_.EndDialog(kDialogCancel);
  // A platform pass starts the client however it ended, cancelled or not. FinishForReplacement
  // empties mode_ beforehand, so the client is not started then.
  if (mode_ == "-a") {
    const std::string client = GetInstallDir() + ReadInstallIni("local.ini", "Name", "Name") + ".exe";
    const std::string folder = client.substr(0, client.find_last_of("\\/") + 1);
    const int result = platform::ShellStart(platform::NativePathAnsi(client), u" -n", platform::NativePathAnsi(folder));
    // ShellExecute's convention: results up to 32 are failures.
    if (result <= 32) {
      platform::WriteDebugLineUtf8("update: cannot start " + platform::AnsiToUtf8(client) + " (" +
                                   std::to_string(result) + ")");
    }
    // Keeps a second call from starting the client twice.
    mode_.clear();
  }
  return true;
}

}  // namespace update
