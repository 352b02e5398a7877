/*
 * Runs the whole program in one call: opens the log, settles what an earlier replacement left
 * behind, parses the argument and shows the update dialog. The result is false on every path.
 */
#include "update/update_app.h"

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "update/install_dir.h"
#include "update/replacement.h"
#include "update/update_log.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "update/update_args.h"
#include "update/update_dlg.h"
#include "update/webpull_api.h"

namespace update {

bool CUpdateApp::InitInstance(const std::optional<std::string>& firstArgument) {
  const UpdateLog log(platform::NativePathAnsi(GetInstallDir()));
  // A folder that cannot be written at all is reported once, by the pass.
  if (!log.IsOpen() && platform::CanWriteFolder(platform::NativePathAnsi(GetInstallDir()), nullptr)) {
    platform::WriteDebugLineUtf8("update: no update.log: " + log.Error());
  }
  RepairLibrarySwap();
  // ReplaceLibraryAndStart starts the new program as update1.exe; here that copy takes the place
  // of update.exe.
  if (EqualsNoCase(platform::ProgramFile().filename().string(), "update1.exe")) MoveSelfIntoPlace();

  const std::optional<UpdateArgs> args = ParseUpdateArgs(firstArgument);
  if (!args) {
    platform::ShowMessageBox(0, u"请通过大厅进入游戏!", u"错误", platform::MB_OK_BUTTON);
    return false;
  }

  std::string error;
  const std::unique_ptr<WebpullApi> webpull = WebpullApi::Load(InstallFile("Webpull.dll"), &error);
  // Without the library the dialog still opens, with a null table.
  if (!webpull) platform::WriteDebugLineUtf8("update: cannot load Webpull.dll: " + error);
  {
    CUpdateDlg dialog(webpull.get(), pendingReplacement, *args);
    dialog.exec();
  }
  // The dialog's pass gets this string by reference; it is read here once the dialog is gone.
  if (!pendingReplacement.empty()) ReplaceLibraryAndStart();
  return false;
}

}  // namespace update
