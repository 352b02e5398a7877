// The updater hand-off of the start-up sequence.
#include "core/startup.h"

#include "core/program_ini.h"
#include "platform/command_line.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"

bool HasNoUpdateFlag(std::u16string_view commandLine) {
  for (const std::u16string& arg : platform::SplitCommandLine(commandLine)) {
    if (arg.size() >= 2 && arg[0] == u'-' && arg[1] == u'n') return true;
  }
  return false;
}

bool StartUpdater() { return platform::ShellStart(ProgramPath(u"Update.exe"), u"-a") >= 32; }

void ShowUpdaterDamagedBox() {
  platform::ShowMessageBox(0, u"更新程序损坏，请您重新安装客户端！", u"错误", platform::MB_OK_BUTTON);
}

void ReplaceUpdater() {
  std::filesystem::path download = ProgramPath(u"Update\\Update.exe");
  if (!platform::FileExists(download)) return;
  // Kept when it could not be copied, so that the next start tries again.
  if (platform::CopyFileOver(download, ProgramPath(u"Update.exe"))) platform::DeleteFileAt(download);
}
