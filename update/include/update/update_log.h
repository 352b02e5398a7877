// The updater's log: every line it writes (to standard error) is also kept
// in "update.log" in the install folder, which a desktop start would
// otherwise lose; the previous run's log is kept as "update.log.1".
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace update {

class UpdateLog {
 public:
  // Starts the log in `folder`; when it cannot be written, lines only go to
  // standard error (and `Error()` says why).
  explicit UpdateLog(const std::filesystem::path& folder);
  ~UpdateLog();
  UpdateLog(const UpdateLog&) = delete;
  UpdateLog& operator=(const UpdateLog&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace update
