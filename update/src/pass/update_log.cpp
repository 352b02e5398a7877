/*
 * Copies debug lines to update.log in a given folder while the object lives, after renaming the
 * log of the previous run to update.log.1.
 */
#include "update/update_log.h"

#include "platform/debug_output.h"
#include "platform/safe_fs.h"

namespace update {

UpdateLog::UpdateLog(const std::filesystem::path& folder) {
  const std::optional<platform::SafeFolder> opened = platform::SafeFolder::Open(folder, "", false, &error_);
  if (!opened) return;
  if (opened->IsRegularFile("update.log")) opened->Rename("update.log", "update.log.1", &error_);
  file_ = opened->OpenForAppend("update.log");
  if (!file_) {
    error_ = "cannot write " + (opened->Path() / "update.log").string();
    return;
  }
  std::FILE* file = file_;
  platform::SetDebugLineCopy([file](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
    std::fflush(file);
  });
}

UpdateLog::~UpdateLog() {
  if (!file_) return;
  // The copy is taken off first, since its callback writes to the file closed next.
  platform::SetDebugLineCopy({});
  std::fclose(file_);
}

}  // namespace update
