// The updater hand-off of the start-up sequence.
#include "core/startup.h"

#include "core/program_ini.h"
#include "platform/command_line.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace core {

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
  const std::filesystem::path installed = ProgramPath(u"Update.exe");
  // What a client stopped in the middle of an earlier hand-off left.
  platform::RemoveReplaceLeftovers(installed);
  std::filesystem::path download = ProgramPath(u"Update\\Update.exe");
  if (!platform::FileExists(download)) return;
  // Staged beside the updater and renamed over it: the updater that started
  // this client may still be running from it, and a stop half-way must not
  // leave a cut program. Kept when it could not be placed, so that the next
  // start tries again.
  if (platform::CopyFileReplacing(download, installed)) platform::DeleteFileAt(download);
}

}  // namespace core
