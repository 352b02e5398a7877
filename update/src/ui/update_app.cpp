#include "update/update_app.h"

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "update/install_dir.h"
#include "update/replacement.h"
#include "update/update_log.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "platform/termination.h"
#include "update/update_args.h"
#include "update/update_dlg.h"
#include "update/webpull_api.h"

namespace update {

namespace {

void LogStopRequest() {
  platform::WriteDebugLineUtf8("update: stopped by a termination request");
  platform::EndModalDialogsForStop();
}

}  // namespace

bool CUpdateApp::InitInstance(const std::optional<std::string>& firstArgument) {
  const UpdateLog log(platform::NativePathAnsi(GetInstallDir()));
  // Before the window: a request ends the boxes, and the waits of the
  // replacement steps look at it.
  platform::OnTerminationRequest(LogStopRequest);
  if (platform::TerminationRequested()) {
    platform::WriteDebugLineUtf8("update: stopped by a termination request");
    return false;
  }
  // A folder that cannot be written at all is reported once, by the pass.
  if (!log.IsOpen() && platform::CanWriteFolder(platform::NativePathAnsi(GetInstallDir()), nullptr)) {
    platform::WriteDebugLineUtf8("update: no update.log: " + log.Error());
  }
  RepairLibrarySwap();
  if (EqualsNoCase(platform::ProgramFile().filename().string(), "update1.exe")) MoveSelfIntoPlace();

  const std::optional<UpdateArgs> args = ParseUpdateArgs(firstArgument);
  if (!args) {
    platform::ShowMessageBox(0, u"请通过大厅进入游戏!", u"错误", platform::MB_OK_BUTTON);
    return false;
  }

  std::string error;
  const std::unique_ptr<WebpullApi> webpull = WebpullApi::Load(InstallFile("Webpull.dll"), &error);
  if (!webpull) platform::WriteDebugLineUtf8("update: cannot load Webpull.dll: " + error);
  {
    CUpdateDlg dialog(webpull.get(), pendingReplacement, *args);
    // A stop request leaves as the close button does (no client is
    // started); the download under way keeps its work file for the next pass.
    platform::OnTerminationRequest([&dialog] {
      platform::WriteDebugLineUtf8("update: stopped by a termination request; an unfinished download is kept");
      // Ended first, so that ending the boxes does not take its cancel path.
      dialog.done(QDialog::Accepted);
      platform::EndModalDialogsForStop();
    });
    if (platform::TerminationRequested()) {
      platform::WriteDebugLineUtf8("update: stopped by a termination request");
    } else {
      dialog.exec();
    }
    platform::OnTerminationRequest(LogStopRequest);
  }
  if (!pendingReplacement.empty()) ReplaceLibraryAndStart();
  return false;
}

}  // namespace update
