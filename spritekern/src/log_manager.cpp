/*
 * Writes each message as one line to the log file, or to the debug output while no file is open.
 * Wide messages are converted to UTF-8 and then take the same path as UTF-8 ones. The open file
 * and its path change together under one mutex, which also covers writing, so lines from different
 * threads do not mix.
 */
#include "spritekern/log_manager.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "spritekern_paths.h"

struct CGXLogManager::Impl {
  std::mutex lock;
  std::FILE* file = nullptr;
  std::filesystem::path path;
};

namespace {

// "log.txt" -> "log.old.txt" beside it.
std::filesystem::path OldLogPath(const std::filesystem::path& path) {
  std::filesystem::path old = path;
  old.replace_filename(path.stem().string() + ".old" + path.extension().string());
  return old;
}

// The log of the previous run is kept once, as the ".old" file: the new
// one starts empty.
void KeepPreviousLog(const std::filesystem::path& path) {
  // The error code keeps file system failures from throwing. If the rename fails, the old log
  // stays in place and is emptied when it is opened for writing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::filesystem::rename(path, OldLogPath(path), ec);
}

}  // namespace

CGXLogManager::CGXLogManager() : impl_(std::make_unique<Impl>()) {}

CGXLogManager::~CGXLogManager() { CloseLogFile(); }

CGXLogManager* CGXLogManager::GetSingletonPtr() {
  // Never destroyed: messages may be logged while other statics go away.
  static CGXLogManager* instance = new CGXLogManager();
  return instance;
}

bool CGXLogManager::SetLogFile(std::u16string_view name) {
  std::filesystem::path path = spritekern::ResolveProgramPath(name);
  std::lock_guard<std::mutex> lock(impl_->lock);
  if (impl_->file) std::fclose(impl_->file);
  impl_->file = nullptr;
  // Setting the current path again skips this step, so the run's own log does not replace the kept
  // one; the file is still emptied.
  if (!path.empty() && path != impl_->path) KeepPreviousLog(path);
  impl_->file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  // After a failed open the path is empty too, and messages go to the debug output.
  impl_->path = impl_->file ? path : std::filesystem::path();
  return impl_->file != nullptr;
}

void CGXLogManager::CloseLogFile() {
  std::lock_guard<std::mutex> lock(impl_->lock);
  if (impl_->file) std::fclose(impl_->file);
  impl_->file = nullptr;
  impl_->path.clear();
}

std::filesystem::path CGXLogManager::LogFilePath() const {
  std::lock_guard<std::mutex> lock(impl_->lock);
  return impl_->path;
}

void CGXLogManager::LogMessage(std::u16string_view message, LogMessageLevel level) {
  LogMessageUtf8(platform::WideToUtf8(message), level);
}

void CGXLogManager::LogMessageUtf8(std::string_view message, LogMessageLevel level) {
  std::string line(message);
  for (char& c : line) {
    // Line breaks become spaces to keep one message on one line. "a\nb" at level 2 is written as
    // "a b", a tab and "[2]".
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += "\t[" + std::to_string(int(level)) + "]";
  std::lock_guard<std::mutex> lock(impl_->lock);
  if (!impl_->file) {
    platform::WriteDebugLineUtf8(line);
    return;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), impl_->file);
  // Flushing every line hands it to the system at once, so it is not lost if the program crashes.
  std::fflush(impl_->file);
}
