/*
 * Writes debug lines to stderr and passes each to an optional callback, under one mutex so that
 * lines from different threads do not mix.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <string>

#include "platform/codepage.h"

namespace platform {

std::mutex& DebugOutputLock() {
  static auto* lock = new std::mutex;  // usable by static destructors too
  return *lock;
}

namespace {
// Read and replaced only under DebugOutputLock().
std::function<void(std::string_view)>& LineCopy() {
  static auto* copy = new std::function<void(std::string_view)>;
  return *copy;
}
}  // namespace

void SetDebugLineCopy(std::function<void(std::string_view line)> copy) {
  std::lock_guard<std::mutex> guard(DebugOutputLock());
  LineCopy() = std::move(copy);
}

void WriteDebugLineUtf8(std::string_view line) {
  // One line per call: a caller's own line feed is not doubled.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string text(line);
  text += '\n';
  std::lock_guard<std::mutex> guard(DebugOutputLock());
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  // The view points into the local text and dies with this call. The lock is still held, so a
  // callback that writes a debug line would lock the mutex twice.
  if (LineCopy()) LineCopy()(std::string_view(text).substr(0, text.size() - 1));
}

void WriteDebugLine(std::u16string_view line) { WriteDebugLineUtf8(WideToUtf8(line)); }

}  // namespace platform
