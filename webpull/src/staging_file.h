// The work file a download is received into, beside its target, and the
// validator the server gave for it. Its name is the same in every run, so a
// download that was interrupted (the program ended, the machine stopped) is
// found and resumed by the next task for the same target:
//   "." + NAME + ".part" and "." + NAME + ".tag"
// where NAME is the target's file name, or 16 hexadecimal digits of its
// digest when the work names would be too long for the file system. The tag
// holds the URL and the validator (strong ETag or Last-Modified) of the
// answer the part came from. The work file is renamed over the target only
// when the download is complete.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace webpull {

class StagingFile {
 public:
  explicit StagingFile(std::filesystem::path target);
  ~StagingFile();  // closes; what was received stays for a later task
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  // Opens the work file, keeping what an earlier task left for `url`
  // together with its validator; anything else starts empty. False (errno
  // set) when it cannot be opened, or another task holds it.
  bool Open(const std::string& url);
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes already received, and the validator they were sent under ("" none:
  // they cannot be resumed).
  std::int64_t Size() const { return size_; }
  const std::string& Validator() const { return validator_; }
  bool Append(const char* data, std::size_t length);
  // Starts over, empty, for an answer with this validator.
  bool StartOver(const std::string& validator);
  // Gives the work file the target's permissions and renames it over the
  // target; the tag is removed. With `sync` the bytes (and that mode) are
  // flushed to the disk first. False (and nothing renamed) on failure.
  bool Commit(bool sync = false);
  // Removes the work files (the download was given up).
  void Discard();

  const std::filesystem::path& PartPath() const { return part_; }
  const std::filesystem::path& TagPath() const { return tag_; }

 private:
  // The validator the tag names for this URL; "" when it names none.
  std::string ReadTag() const;
  bool WriteTag();
  void Close();

  std::filesystem::path target_;
  std::filesystem::path part_;
  std::filesystem::path tag_;
  std::string url_;
  std::string validator_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace webpull
