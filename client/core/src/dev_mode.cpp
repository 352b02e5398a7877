/*
 * Chooses between running the client and starting the updater, from the command line and a
 * developer switch looked up again on each call.
 */
#include "core/dev_mode.h"

#include <cstdlib>

#include "common/text.h"
#include "core/program_ini.h"
#include "core/startup.h"
#include "platform/command_line.h"

namespace core {

bool DevModeEnabled() {
  // A non-empty GX_DEV decides alone: "true" gives false even when local.ini has Enable=1.
  if (const char* env = std::getenv("GX_DEV"); env && *env) return std::string_view(env) == "1";
  return ReadProgramIniInt(u"local.ini", u"Dev", u"Enable", 0) == 1;
}

std::string DevContentFolder() {
  std::string folder = ToNarrow(ReadProgramIniText(u"local.ini", u"Dev", u"Content", 256));
  if (folder.empty()) folder = "dev\\";
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

bool HasUpdateRequestFlag(std::u16string_view commandLine) {
  for (const std::u16string& arg : platform::SplitCommandLine(commandLine))
    if (arg == u"-u") return true;
  return false;
}

bool ShouldStartUpdater(std::u16string_view commandLine) {
  // Tested first, so "-n -u" starts no updater; "-u" matters only in developer mode.
  if (HasNoUpdateFlag(commandLine)) return false;
  return !DevModeEnabled() || HasUpdateRequestFlag(commandLine);
}

}  // namespace core
