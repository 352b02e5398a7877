#include "spritekern/log_manager.h"

#include <chrono>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "spritekern_paths.h"

struct CGXLogManager::Impl {
  std::mutex lock;
  std::FILE* file = nullptr;
  std::filesystem::path path;
  std::uint64_t written = 0;  // bytes in the current file
  std::uint64_t limit = kDefaultSizeLimit;
  // The last line written, and how often it came again since.
  std::string last;
  int lastLevel = 0;
  std::uint64_t repeats = 0;
  std::chrono::steady_clock::time_point firstRepeat;
  bool echoScripts = false;
  bool lastEchoed = false;  // the last line went to the debug output as well

  void Log(std::string text, int level, bool fromScript);
  void Write(const std::string& line);
  void FlushRepeats();
  void Close();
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

std::string WithLevel(std::string_view text, int level) {
  std::string line(text);
  line += "\t[" + std::to_string(level) + "]\n";
  return line;
}

}  // namespace

// One whole line into the file; a file that reaches the limit is moved to
// the ".old" name first, so that no line is split between the two.
void CGXLogManager::Impl::Write(const std::string& line) {
  if (limit && written && written + line.size() > limit) {
    std::fclose(file);
    std::error_code ec;
    std::filesystem::rename(path, OldLogPath(path), ec);
    file = std::fopen(path.c_str(), "wb");
    written = 0;
    if (!file) {
      platform::WriteDebugLineUtf8("log file cannot be started again: " + path.string());
      path.clear();
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), file);
  std::fflush(file);
  written += line.size();
}

void CGXLogManager::Impl::FlushRepeats() {
  if (!repeats) return;
  const std::string summary = "last message repeated " + std::to_string(repeats) + " times";
  repeats = 0;
  if (file) {
    Write(WithLevel(summary, lastLevel));
    if (lastEchoed) platform::WriteDebugLineUtf8(summary);
  } else {
    platform::WriteDebugLineUtf8(summary);
  }
}

void CGXLogManager::Impl::Close() {
  FlushRepeats();
  if (file) std::fclose(file);
  file = nullptr;
  path.clear();
  last.clear();
  written = 0;
}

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
  const std::filesystem::path previous = impl_->path;
  impl_->Close();
  if (!path.empty() && path != previous) KeepPreviousLog(path);
  impl_->file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  impl_->path = impl_->file ? path : std::filesystem::path();
  return impl_->file != nullptr;
}

void CGXLogManager::CloseLogFile() {
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->Close();
}

void CGXLogManager::SetSizeLimit(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->limit = bytes;
}

std::filesystem::path CGXLogManager::LogFilePath() const {
  std::lock_guard<std::mutex> lock(impl_->lock);
  return impl_->path;
}

void CGXLogManager::LogMessage(std::u16string_view message, LogMessageLevel level) {
  LogMessageUtf8(platform::WideToUtf8(message), level);
}

void CGXLogManager::LogMessageUtf8(std::string_view message, LogMessageLevel level) {
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->Log(std::string(message), int(level), false);
}

void CGXLogManager::LogScriptMessage(std::u16string_view message, LogMessageLevel level) {
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->Log(platform::WideToUtf8(message), int(level), true);
}

void CGXLogManager::SetScriptMessageEcho(bool on) {
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->echoScripts = on;
}

void CGXLogManager::Impl::Log(std::string text, int level, bool fromScript) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const auto now = std::chrono::steady_clock::now();
  if (text == last && level == lastLevel) {
    if (repeats++ == 0) firstRepeat = now;
    if (now - firstRepeat >= std::chrono::seconds(1)) FlushRepeats();
    return;
  }
  FlushRepeats();
  last = text;
  lastLevel = level;
  std::string line = WithLevel(text, level);
  line.pop_back();
  // Without a file every line goes to the debug output anyway.
  lastEchoed = file && fromScript && echoScripts;
  if (!file || lastEchoed) platform::WriteDebugLineUtf8(line);
  if (file) Write(line + "\n");
}
