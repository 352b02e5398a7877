// One download at a time through Webpull: URL and local path, directories,
// the task, its progress every two seconds and its error notices; and the
// pass's exit through the dialog's cancel path.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "update/install_dir.h"
#include "update/update_pass.h"

namespace update {

std::atomic<HTTP_TASK> CUpdatePass::currentTask_{0};
std::atomic<platform::WindowHandle> CUpdatePass::errorWindow_{0};

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The low 32 bits of the rate truncated to an integer, in units of 1024.
std::string RateInKilobytes(double rate) {
  std::int64_t whole = 0;
  if (rate >= 1.0) {
    whole = rate >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rate);
  }
  return std::to_string(static_cast<std::uint32_t>(whole) >> 10);
}

std::u16string Wide(std::string_view ansi) { return platform::AnsiToWide(ansi).value_or(std::u16string()); }

void OpenDownloadPage() {
  platform::ShellOpen(Wide(ReadInstallIni("local.ini", "URL", "down")));
}

}  // namespace

ProgressBand MakeProgressBand(std::int64_t haveBytes, std::int64_t totalBytes, const std::string& rateText) {
  ProgressBand band;
  if (haveBytes <= 0) return band;
  const std::int64_t percent = totalBytes == 0 ? 0 : haveBytes * 100 / totalBytes;
  band.visible = true;
  band.sizeText = std::to_string(static_cast<std::uint32_t>(totalBytes) >> 10) + "k";
  band.percentText = std::to_string(percent) + "%";
  band.rateText = rateText + "/kbps";
  band.barWidth = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)) * 5;
  return band;
}

CUpdatePass::CUpdatePass(PassHost& host, const WebpullApi* webpull, std::string& pendingReplacement)
    : host_(host), webpull_(webpull), pendingReplacement_(pendingReplacement) {
  window_ = platform::RegisterWindow([this](std::uint32_t msg, platform::WParam, platform::LParam) -> std::intptr_t {
    if (msg == UM_DOWNLOAD_ERROR) OnDownloadError();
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
}

void CUpdatePass::SetArguments(std::string mode, std::string gameName) {
  mode_ = std::move(mode);
  gameName_ = std::move(gameName);
}

void CUpdatePass::ResetRunState() {
  totalBytes_ = haveBytes_ = 0;
  localPath_.clear();
  changedFiles_.clear();
  errorCount_ = changedCount_ = changedIndex_ = 0;
  updaterDownloaded_ = false;
  outsideFileList_ = 1;
}

void CUpdatePass::ReadServer() { server_ = ReadInstallIni("update.ini", "ServerDX", "Address0"); }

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
  platform::CreateFolder(platform::NativePathAnsi(dir));  // it may exist already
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
  }
  // An address that names its scheme (https for a verified connection) is
  // taken as it stands.
  const bool hasScheme = StartsWithNoCase(server_, "http://") || StartsWithNoCase(server_, "https://");
  url_ = (hasScheme ? server_ : "http://" + server_) + "/" + request.remotePath;
  localPath_ = GetInstallDir() + request.localDir + request.localName;
  currentFile_ = request.localDir + request.localName;

  host_.StopProgressTimer();
  if (!webpull_) {
    platform::WriteDebugLineUtf8("update: no download library, cannot fetch " + platform::AnsiToUtf8(url_));
    return;
  }
  const HTTP_TASK task = webpull_->Open();
  currentTask_.store(task);
  if (task == 0) return;
  webpull_->Init(task, url_.c_str(), localPath_.c_str(), "", "");
  webpull_->SetErrorCB(task, &CUpdatePass::OnTaskError);
  if (webpull_->Execute(task)) {
    host_.StartProgressTimer();
    return;
  }
  CloseTask(task);
  currentTask_.store(0);
}

void CUpdatePass::PollProgress() {
  const HTTP_TASK task = currentTask_.load();
  if (task == 0 || !webpull_) return;
  totalBytes_ = webpull_->GetTotalFileSize(task);
  haveBytes_ = webpull_->GetTotalHaveFileSize(task);
  lastStatus_ = webpull_->GetStatus(task);
  timeLeft_ = webpull_->GetTimeLeft(task);
  timeRun_ = webpull_->GetTimeRuned(task);
  rateText_ = RateInKilobytes(webpull_->GetDownloadRate(task));
  switch (lastStatus_) {
    case HTTP_TASK_CONNECTING:
      statusText_ = Narrow(EqualsNoCase(kind_, "ver") ? "获取信息..." : "更新文件...");
      break;
    case HTTP_TASK_RECEIVING:
      if (!EqualsNoCase(kind_, "ver")) statusText_ = Narrow("更新文件...");
      break;
    case HTTP_TASK_COMPLETE:
      CloseTask(task);
      currentTask_.store(0);
      OnDownloadComplete();
      break;
    default:
      break;
  }
  host_.InvalidateProgressBand();
}

void WEBPULL_CALL CUpdatePass::OnTaskError(HTTP_TASK task, int, int) {
  if (task != 0 && task == currentTask_.load()) {
    platform::PostWindowMessage(errorWindow_.load(), UM_DOWNLOAD_ERROR, 0, 0);
  }
}

void CUpdatePass::OnDownloadError() {
  errorCount_ += 1;
  platform::WriteDebugLineUtf8("update: download error " + std::to_string(errorCount_) + ": " +
                               platform::AnsiToUtf8(url_));
  if (errorCount_ != 3) return;
  OpenDownloadPage();
  platform::ShowMessageBox(0, u"下载失败，请从网站下载或重新尝试！", u"确定", platform::MB_OK_BUTTON);
}

bool CUpdatePass::OnCancel() {
  if (escPressed_) {
    escPressed_ = 0;
    if (finished_ == 0 && !host_.ConfirmCancel()) return false;
  }
  if (lastStatus_ == HTTP_TASK_RECEIVING && finished_ == 0) OpenDownloadPage();
  host_.EndDialog(kDialogCancel);
  if (mode_ == "-a") {
    const std::string client = GetInstallDir() + ReadInstallIni("local.ini", "Name", "Name") + ".exe";
    const std::string folder = client.substr(0, client.find_last_of("\\/") + 1);
    const int result = platform::ShellStart(platform::NativePathAnsi(client), u" -n", platform::NativePathAnsi(folder));
    if (result <= 32) {
      platform::WriteDebugLineUtf8("update: cannot start " + platform::AnsiToUtf8(client) + " (" +
                                   std::to_string(result) + ")");
    }
    mode_.clear();
  }
  return true;
}

}  // namespace update
