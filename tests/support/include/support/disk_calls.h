// What a test program asks of the disk, and in which order: the program
// that links this stands between its code and the C library's fsync,
// fdatasync, fchmod, rename and renameat (every call is passed on) and,
// while a DiskCallRecorder lives, records each call with the inode it is
// about and that inode's mode at the time of the call.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct DiskCall {
  enum Kind { Sync, DataSync, ModeChange, Rename } kind;
  ino_t inode;
  mode_t mode;  // permission bits: before a rename, after a mode change
};

class DiskCallRecorder {
 public:
  DiskCallRecorder();  // one at a time
  ~DiskCallRecorder();
  DiskCallRecorder(const DiskCallRecorder&) = delete;
  DiskCallRecorder& operator=(const DiskCallRecorder&) = delete;

  std::vector<DiskCall> Calls() const;
};

// Whether the first file renamed among `calls` was on disk with the mode it
// was renamed with: synced (either way) with a mode never changed since it
// was made, or fully synced after its last mode change. Empty when it was;
// otherwise what was wrong.
std::string RenamedWithItsModeOnDisk(const std::vector<DiskCall>& calls);

}  // namespace testsupport
