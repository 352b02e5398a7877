// One download: a worker thread that fetches a URL with libcurl into a
// staging file beside the target, retrying (and resuming) a few times; an
// answer that the file is not there (404, 410) is not asked again. A
// download is complete only when the server announced its length (or sent
// it chunked) and all of it came. The libcurl handles (and with them their
// kept-alive connections) are lent from a pool shared by all tasks.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http_answer.h"
#include "webpull/webpull.h"

namespace webpull {

class StagingFile;

class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
 public:
  static constexpr int kAttempts = 3;
  static constexpr std::chrono::milliseconds kRetryPause{1000};
  // How often a download is tried, and the pause between tries.
  struct Retries {
    int attempts = kAttempts;
    std::chrono::milliseconds pause = kRetryPause;
  };

  explicit DownloadTask(HTTP_TASK handle) : handle_(handle) {}
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  void Init(std::string url, std::filesystem::path target);
  void SetErrorCallback(HTTP_ERROR_CALLBACK callback) { callback_.store(callback); }
  void SetDoneCallback(HTTP_DONE_CALLBACK callback) { doneCallback_.store(callback); }
  // Empty texts (or ones no header line can carry) are not sent.
  void SetCondition(std::string etag, std::string lastModified);
  void SetMaxRate(std::int64_t bytesPerSecond);
  void SetSync(bool on) {
    if (!started_) sync_ = on;
  }
  // The ETag or Last-Modified the complete file came with; empty before.
  std::string AnswerField(int field) const;
  // Values of 0 or less keep the defaults; ignored once started.
  void SetLowSpeed(int bytesPerSecond, int seconds);
  void SetRetries(Retries retries) {
    if (!started_) retries_ = retries;
  }
  bool Execute();
  void Release();

  std::int64_t TotalSize() const { return total_.load(); }
  std::int64_t HaveSize() const { return have_.load(); }
  int Status() const { return status_.load(); }
  int TimeLeft() const;
  int TimeRun() const;
  double Rate() const;

 private:
  // Gone: failed for good (404, 410), no retry; Failed: may be retried.
  enum class Outcome { Done, Failed, Gone, Restart, Aborted, NotModified };
  using Clock = std::chrono::steady_clock;

  void Run();
  Outcome Attempt(StagingFile& file, int& error, int& httpStatus);
  void NoteBytes(std::int64_t have);
  void Finish(int status);
  bool PauseBeforeRetry();

  friend struct CurlHooks;  // libcurl's callbacks

  const HTTP_TASK handle_;
  std::string url_;
  std::filesystem::path target_;
  std::atomic<HTTP_ERROR_CALLBACK> callback_{nullptr};
  std::atomic<HTTP_DONE_CALLBACK> doneCallback_{nullptr};
  std::string ifNoneMatch_;
  std::string ifModifiedSince_;
  std::int64_t maxRate_ = 0;
  bool sync_ = false;
  // Validators of the answer the complete file came with (set before the
  // status turns complete, read only after).
  std::string fileEtag_;
  std::string fileLastModified_;
  long lowSpeedBytes_ = HTTP_LOW_SPEED_LIMIT;
  long lowSpeedSeconds_ = HTTP_LOW_SPEED_TIME;
  Retries retries_;
  std::thread worker_;
  std::atomic<bool> started_{false};

  std::atomic<int> status_{HTTP_TASK_CONNECTING};
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> have_{0};
  std::atomic<bool> abort_{false};

  // Takes up the first body bytes (or the end of an empty body): plans
  // what the answer is and continues the part or starts it over.
  bool BeginBody();

  // Transfer state of the running attempt (worker thread only).
  StagingFile* file_ = nullptr;
  std::int64_t resumeOffset_ = 0;
  bool writeFailed_ = false;
  bool bodyStarted_ = false;
  bool mustRestart_ = false;
  std::string refusal_;  // why the answer is not the file; empty while it may be
  std::int64_t bodyBytes_ = 0;
  HttpAnswer answer_;  // the last answer's headers (after redirects and 1xx)
  BodyPlan plan_;
  void* curl_ = nullptr;  // the running attempt's easy handle

  // Rate meter and clocks, shared with the pollers.
  mutable std::mutex meterLock_;
  std::condition_variable wake_;
  Clock::time_point startTime_{};
  Clock::time_point endTime_{};
  bool ended_ = false;
  Clock::time_point windowStart_{};
  std::int64_t windowBytes_ = 0;
  double rate_ = 0.0;
};

}  // namespace webpull
