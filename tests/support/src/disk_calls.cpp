/*
 * Defines the C library's sync, mode change and rename functions for the test program, so that
 * calls to them pass through here. Each one notes the file's inode and mode while a recorder is
 * alive, then or before that hands the call to the next definition of the same name. The collected
 * list, guarded by one lock, can then be judged for whether a file's mode was synced before its
 * rename.
 */
#include "support/disk_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

namespace testsupport {
namespace {

std::mutex gLock;
std::vector<DiskCall> gCalls;
std::atomic<bool> gRecording{false};

// Only regular files count, so syncs of folders leave no entry. The inode ties the calls on a
// descriptor to the later rename by name.
void Record(DiskCall::Kind kind, const struct stat& st) {
  if (!gRecording.load() || !S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.push_back({kind, st.st_ino, static_cast<mode_t>(st.st_mode & 07777)});
}

void RecordFd(DiskCall::Kind kind, int fd) {
  struct stat st;
  if (gRecording.load() && ::fstat(fd, &st) == 0) Record(kind, st);
}

// Must run before the rename, while the old name still exists. A symbolic link is not followed,
// since rename moves the link itself.
void RecordAt(int folder, const char* name) {
  struct stat st;
  if (gRecording.load() && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) Record(DiskCall::Rename, st);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
  return text;
}

}  // namespace

DiskCallRecorder::DiskCallRecorder() {
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.clear();
  gRecording = true;
}

DiskCallRecorder::~DiskCallRecorder() { gRecording = false; }

std::vector<DiskCall> DiskCallRecorder::Calls() const {
  std::lock_guard<std::mutex> guard(gLock);
  return gCalls;
}

// Judges the first rename only, by the earlier calls on the same inode. ModeChange, Sync, Rename
// with one mode throughout returns an empty text; ModeChange, DataSync, Rename reports the mode
// change, because a data sync need not write the mode.
std::string RenamedWithItsModeOnDisk(const std::vector<DiskCall>& calls) {
  std::optional<DiskCall> rename;
  std::size_t end = 0;
  for (; end < calls.size(); ++end) {
    if (calls[end].kind == DiskCall::Rename) {
      rename = calls[end];
      break;
    }
  }
  if (!rename) return "nothing was renamed";
  bool changed = false;  // since the last full sync
  bool everChanged = false;
  bool synced = false;  // in its present mode
  for (std::size_t i = 0; i < end; ++i) {
    const DiskCall& call = calls[i];
    if (call.inode != rename->inode) continue;
    if (call.kind == DiskCall::ModeChange) {
      changed = everChanged = true;
      synced = false;
    } else if (call.kind == DiskCall::Sync) {
      changed = false;
      // Comparing the modes also catches a change made by a call that is not recorded here, such
      // as chmod by path.
      synced = call.mode == rename->mode;
    } else if (call.kind == DiskCall::DataSync && !everChanged) {
      synced = true;  // the mode it was made with goes with its first sync
    }
  }
  if (changed) return "its mode was changed after its last full sync (renamed with " + Octal(rename->mode) + ")";
  if (!synced) return "it was not synced in the mode it was renamed with (" + Octal(rename->mode) + ")";
  return {};
}

}  // namespace testsupport

// The C library's calls, recorded on their way through.
extern "C" int fsync(int fd) {
  // Looked up once, on the first call. RTLD_NEXT skips this definition, which would otherwise call
  // itself without end.
  static const auto next = testsupport::Next<int (*)(int)>("fsync");
  testsupport::RecordFd(testsupport::DiskCall::Sync, fd);
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto next = testsupport::Next<int (*)(int)>("fdatasync");
  testsupport::RecordFd(testsupport::DiskCall::DataSync, fd);
  return next(fd);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  static const auto next = testsupport::Next<int (*)(int, mode_t)>("fchmod");
  const int result = next(fd, mode);
  // Recorded after the call so that fstat sees the new mode, and only when the change succeeded.
  if (result == 0) testsupport::RecordFd(testsupport::DiskCall::ModeChange, fd);
  return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next = testsupport::Next<int (*)(const char*, const char*)>("rename");
  testsupport::RecordAt(AT_FDCWD, from);
  return next(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static const auto next = testsupport::Next<int (*)(int, const char*, int, const char*)>("renameat");
  testsupport::RecordAt(fromFolder, from);
  return next(fromFolder, from, toFolder, to);
}
