// The file a download is received into: a temporary file beside the target,
// renamed over the target only when the download is complete.
#pragma once
#include <cstdint>
#include <filesystem>

namespace webpull {

class StagingFile {
 public:
  explicit StagingFile(std::filesystem::path target) : target_(std::move(target)) {}
  ~StagingFile();  // removes an uncommitted temporary file
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  // Creates the temporary file when there is none yet; false (errno set) on failure.
  bool Open();
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes already in the temporary file (kept between attempts for resuming).
  std::int64_t Size() const { return size_; }
  bool Append(const char* data, std::size_t length);
  // Starts over with an empty temporary file.
  bool Truncate();
  // Gives the temporary file the target's permissions and renames it over
  // the target. False (and nothing renamed) on failure.
  bool Commit();
  // Removes the temporary file.
  void Discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace webpull
