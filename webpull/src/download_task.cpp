#include "download_task.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "staging_file.h"

namespace webpull {
namespace {

constexpr long kReceiveBuffer = 512L * 1024;
constexpr long kConnectTimeoutSeconds = 30;
// Shortest span over which NoteBytes measures a rate; Rate treats twice this span as idle.
constexpr auto kRateWindow = std::chrono::seconds(1);

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Idle libcurl multi handles. The connections (and resolved names) of a
// finished transfer stay in its multi handle, so the next task that borrows
// it talks to the same server over the same connection (no new TCP or TLS
// set-up per file). Easy handles are not pooled: a reused easy handle keeps
// state of its last answer that libcurl does not clear (the stored header
// lines an answer's continuation line is joined to, freed but still
// referenced), so every transfer gets a fresh one. A multi handle is used by
// one worker at a time; only lending and returning are locked.
class ConnectionPool {
 public:
  CURLM* Borrow() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (!idle_.empty()) {
        CURLM* multi = idle_.back();
        idle_.pop_back();
        return multi;
      }
    }
    return curl_multi_init();
  }
  void Return(CURLM* multi) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(multi);
        return;
      }
    }
    curl_multi_cleanup(multi);
  }

 private:
  static constexpr std::size_t kMaxIdle = 16;
  std::mutex lock_;
  std::vector<CURLM*> idle_;
};

// Never destroyed: a worker may still return its handle while the process ends.
ConnectionPool& Connections() {
  static auto* pool = new ConnectionPool;
  return *pool;
}

// Runs one transfer to its end on a borrowed multi handle (as
// curl_easy_perform does on the easy handle's own). The multi handle goes
// back to the pool only if libcurl itself did not fail on it.
CURLcode Perform(CURL* curl) {
  CURLM* multi = Connections().Borrow();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLMcode state = CURLM_OK;
  for (int running = 1; running > 0 && state == CURLM_OK;) {
    state = curl_multi_perform(multi, &running);
    // The progress hook, which sees an abort, runs at least once a second.
    if (state == CURLM_OK && running > 0) state = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  CURLcode result = CURLE_OUT_OF_MEMORY;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
  }
  curl_multi_remove_handle(multi, curl);
  if (state == CURLM_OK) {
    Connections().Return(multi);
  } else {
    curl_multi_cleanup(multi);
  }
  return result;
}

}  // namespace

struct CurlHooks {
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* task = static_cast<DownloadTask*>(self);
    const std::size_t length = size * count;
    ReadHeaderLine(std::string_view(data, length), task->answer_);
    return task->abort_.load() ? 0 : length;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* task = static_cast<DownloadTask*>(self);
    const std::size_t length = size * count;
    if (task->abort_.load()) return 0;
    if (!task->bodyStarted_ && !task->BeginBody()) return 0;
    if (task->plan_.use == BodyUse::NotModified) {
      task->refusal_ = "a 304 with a body";
      return 0;
    }
    // More than the range or length promised (chunks past a Content-Length,
    // a close-delimited range running on): none of it joins the part.
    const std::int64_t expected = task->plan_.expected;
    if (expected >= 0 && static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(expected - task->bodyBytes_)) {
      task->refusal_ = "a body longer than announced";
      return 0;
    }
    if (!task->file_->Append(data, length)) {
      task->writeFailed_ = true;
      return 0;
    }
    task->bodyBytes_ += static_cast<std::int64_t>(length);
    task->status_.store(HTTP_TASK_RECEIVING);
    task->NoteBytes(task->file_->Size());
    return length;
  }

  // curl calls this even while no data moves, so a stop is noticed during connecting or a stall as
  // well.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* task = static_cast<DownloadTask*>(self);
    return task->abort_.load() ? 1 : 0;
  }
};

bool DownloadTask::BeginBody() {
  bodyStarted_ = true;
  plan_ = PlanBody(answer_, resumeOffset_, file_->Validator(), !ifNoneMatch_.empty() || !ifModifiedSince_.empty());
  // libcurl framed the body by its own reading of the status line: both
  // must agree on it.
  long code = 0;
  curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_RESPONSE_CODE, &code);
  if (code != answer_.status) plan_ = BodyPlan{BodyUse::Refuse, -1, 0, "a status line read two ways"};
  switch (plan_.use) {
    case BodyUse::Refuse:
      refusal_ = plan_.why;
      return false;
    case BodyUse::StartOver:
      mustRestart_ = true;
      return false;
    case BodyUse::NotModified:
      return true;
    case BodyUse::Rest:
      total_.store(plan_.total);
      return true;
    case BodyUse::Whole:
      // The whole file (a server may answer a range request so, or the
      // file has changed since the part was received): it starts over.
      if (!file_->StartOver(ValidatorOf(answer_))) {
        writeFailed_ = true;
        return false;
      }
      resumeOffset_ = 0;
      have_.store(0);
      total_.store(plan_.total);
      return true;
  }
  return false;
}

// The worker holds a reference to the task while it runs, so another thread gets here only after
// the worker has let go, and the join has little left to wait for.
DownloadTask::~DownloadTask() {
  abort_.store(true);
  wake_.notify_all();
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();  // the worker drops the last reference on its way out
    } else {
      worker_.join();
    }
  }
}

void DownloadTask::Init(std::string url, std::filesystem::path target) {
  // The worker reads url_ and target_ without a lock, so they must not change once it has been
  // started.
  if (started_) return;
  url_ = std::move(url);
  target_ = std::move(target);
}

void DownloadTask::SetCondition(std::string etag, std::string lastModified) {
  if (started_) return;
  ifNoneMatch_ = IsValidatorText(etag) ? std::move(etag) : std::string();
  ifModifiedSince_ = IsValidatorText(lastModified) ? std::move(lastModified) : std::string();
}

void DownloadTask::SetMaxRate(std::int64_t bytesPerSecond) {
  if (!started_) maxRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0;
}

std::string DownloadTask::AnswerField(int field) const {
  if (status_.load() != HTTP_TASK_COMPLETE) return {};
  if (field == HTTP_FIELD_ETAG) return fileEtag_;
  if (field == HTTP_FIELD_LAST_MODIFIED) return fileLastModified_;
  return {};
}

void DownloadTask::SetLowSpeed(int bytesPerSecond, int seconds) {
  if (started_) return;
  if (bytesPerSecond > 0) lowSpeedBytes_ = bytesPerSecond;
  if (seconds > 0) lowSpeedSeconds_ = seconds;
}

bool DownloadTask::Execute() {
  if (started_ || url_.empty() || target_.empty()) return false;
  started_ = true;
  {
    std::lock_guard<std::mutex> lock(meterLock_);
    startTime_ = windowStart_ = Clock::now();
  }
  try {
    // The captured shared_ptr keeps the task alive until the worker ends. It also means that the
    // task must already be owned by a shared_ptr.
    worker_ = std::thread([self = shared_from_this()] { self->Run(); });
  } catch (const std::system_error&) {
    started_ = false;
    return false;
  }
  return true;
}

void DownloadTask::Release() {
  abort_.store(true);
  wake_.notify_all();
  // The test of the thread id lets code on the worker itself, such as the error callback, call
  // this without waiting for its own end.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

int DownloadTask::TimeRun() const {
  std::lock_guard<std::mutex> lock(meterLock_);
  if (!started_) return 0;
  const auto end = ended_ ? endTime_ : Clock::now();
  return static_cast<int>(Seconds(end - startTime_));
}

double DownloadTask::Rate() const {
  std::lock_guard<std::mutex> lock(meterLock_);
  if (ended_) return rate_;
  // No bytes for longer than a window: the rate decays towards zero.
  const double idle = Seconds(Clock::now() - windowStart_);
  // Spreads the bytes since the window began over the whole idle time: 500 bytes in 5 seconds give
  // 100 a second, and less the longer the stall lasts.
  if (idle >= 2 * Seconds(kRateWindow)) return static_cast<double>(have_.load() - windowBytes_) / idle;
  return rate_;
}

int DownloadTask::TimeLeft() const {
  if (status_.load() == HTTP_TASK_COMPLETE) return 0;
  const std::int64_t total = total_.load();
  const double rate = Rate();
  if (total <= 0 || rate <= 0.0) return -1;
  const double left = static_cast<double>(total - have_.load()) / rate;
  // Rounded up, so 1000 bytes at 300 a second give 4. The limit is there because converting a
  // double beyond the range of int is undefined.
  return left > 2147483647.0 ? 2147483647 : static_cast<int>(std::ceil(left));
}

void DownloadTask::NoteBytes(std::int64_t have) {
  have_.store(have);
  const auto now = Clock::now();
  std::lock_guard<std::mutex> lock(meterLock_);
  const auto span = now - windowStart_;
  // Shorter spans leave the old rate in place and keep counting. 3000 new bytes after 1.5 seconds
  // give 2000 a second and open a new window.
  if (span >= kRateWindow) {
    rate_ = static_cast<double>(have - windowBytes_) / Seconds(span);
    windowStart_ = now;
    windowBytes_ = have;
  }
}

void DownloadTask::Finish(int status) {
  {
    std::lock_guard<std::mutex> lock(meterLock_);
    endTime_ = Clock::now();
    ended_ = true;
    if (status == HTTP_TASK_COMPLETE) {
      const double run = Seconds(endTime_ - startTime_);
      rate_ = run > 0 ? static_cast<double>(have_.load()) / run : 0.0;
    }
  }
  status_.store(status);
  if (HTTP_DONE_CALLBACK callback = doneCallback_.load()) callback(handle_, status);
}

bool DownloadTask::PauseBeforeRetry() {
  std::unique_lock<std::mutex> lock(meterLock_);
  wake_.wait_for(lock, retries_.pause, [this] { return abort_.load(); });
  return !abort_.load();
}

void DownloadTask::Run() {
  StagingFile file(target_);
  int lastError = 0;
  int lastHttpStatus = 0;
  const int attempts = std::max(1, retries_.attempts);
  for (int attempt = 1; attempt <= attempts && !abort_.load(); ++attempt) {
    int error = 0;
    int httpStatus = 0;
    Outcome outcome = Attempt(file, error, httpStatus);
    if (outcome == Outcome::Restart) {
      // The server cannot continue the part: start it over at once.
      outcome = file.StartOver("") ? Attempt(file, error, httpStatus) : Outcome::Failed;
      if (outcome == Outcome::Restart) outcome = Outcome::Failed;
    }
    if (outcome == Outcome::NotModified) {
      // Nothing of this answer is a file: whatever part was kept is of
      // another version than the caller's.
      file.Discard();
      Finish(HTTP_TASK_NOT_MODIFIED);
      return;
    }
    if (outcome == Outcome::Done) {
      fileEtag_ = IsValidatorText(answer_.etag) ? answer_.etag : std::string();
      fileLastModified_ = IsValidatorText(answer_.lastModified) ? answer_.lastModified : std::string();
      if (file.Commit(sync_)) {
        if (total_.load() < have_.load()) total_.store(have_.load());
        Finish(HTTP_TASK_COMPLETE);
        return;
      }
      error = CURLE_WRITE_ERROR;
      attempt = attempts;  // the file cannot be put in place: no point in fetching it again
    }
    if (outcome == Outcome::Aborted || abort_.load()) break;
    lastError = error;
    lastHttpStatus = httpStatus;
    if (outcome == Outcome::Gone) break;
    if (attempt < attempts && !PauseBeforeRetry()) break;
  }
  if (abort_.load()) {
    // Stopped: a part that can be resumed stays for a later task.
    if (file.Validator().empty()) file.Discard();
    return;
  }
  file.Discard();
  // One notice, once the download has been given up (and before its status
  // says so, so that whoever sees the status has had the notice); attempts
  // that a later one recovered from are no error for the caller.
  if (HTTP_ERROR_CALLBACK callback = callback_.load()) callback(handle_, lastError, lastHttpStatus);
  Finish(HTTP_TASK_FAILED);
}

DownloadTask::Outcome DownloadTask::Attempt(StagingFile& file, int& error, int& httpStatus) {
  status_.store(HTTP_TASK_CONNECTING);
  if (!file.Open(url_)) {
    error = CURLE_WRITE_ERROR;
    return Outcome::Failed;
  }
  // Bytes that no validator vouches for cannot be continued safely.
  if (file.Size() > 0 && file.Validator().empty() && !file.StartOver("")) {
    error = CURLE_WRITE_ERROR;
    return Outcome::Failed;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    error = CURLE_FAILED_INIT;
    return Outcome::Failed;
  }
  file_ = &file;
  resumeOffset_ = file.Size();
  writeFailed_ = false;
  bodyStarted_ = false;
  mustRestart_ = false;
  refusal_.clear();
  bodyBytes_ = 0;
  answer_ = {};
  plan_ = {};
  have_.store(resumeOffset_);

  // The file as it is: a body in any other coding is refused.
  curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
  const std::string range = std::to_string(resumeOffset_) + "-";
  if (resumeOffset_ > 0) {
    // The rest, but only of the very file the part came from.
    headers = curl_slist_append(headers, ("If-Range: " + file.Validator()).c_str());
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  }
  if (!ifNoneMatch_.empty()) headers = curl_slist_append(headers, ("If-None-Match: " + ifNoneMatch_).c_str());
  if (!ifModifiedSince_.empty()) {
    headers = curl_slist_append(headers, ("If-Modified-Since: " + ifModifiedSince_).c_str());
  }
  if (maxRate_ > 0) curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(maxRate_));
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  // HTTP/2 where a TLS server offers it; plain HTTP stays 1.1.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // A capped transfer must not be taken for a stalled one.
  const long lowSpeedBytes =
      maxRate_ > 0 ? std::max<long>(1, std::min<long>(lowSpeedBytes_,
                                                      static_cast<long>(std::min<std::int64_t>(maxRate_ / 2, 1 << 30))))
                   : lowSpeedBytes_;
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds_);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Webpull/1.0");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlHooks::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlHooks::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlHooks::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

  curl_ = curl;
  const CURLcode result = Perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // An empty body (or none, as in a 204 or 304) calls no body hook: it is
  // judged now, while the work file and the handle are still at hand.
  if (result == CURLE_OK && !writeFailed_ && !bodyStarted_) BeginBody();
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  curl_ = nullptr;
  file_ = nullptr;

  httpStatus = static_cast<int>(code);
  error = writeFailed_ ? CURLE_WRITE_ERROR : static_cast<int>(result);
  if (mustRestart_) return Outcome::Restart;
  if (result == CURLE_ABORTED_BY_CALLBACK && abort_.load()) return Outcome::Aborted;
  if (result == CURLE_WRITE_ERROR && abort_.load()) return Outcome::Aborted;
  if (!refusal_.empty()) {
    error = CURLE_WEIRD_SERVER_REPLY;  // an answer, but not the file
    return Outcome::Failed;
  }
  if (result == CURLE_OK && !writeFailed_ && plan_.use == BodyUse::NotModified) return Outcome::NotModified;
  if (result == CURLE_OK && !writeFailed_) {
    if (BodyIsWhole(plan_, bodyBytes_)) return Outcome::Done;
    error = CURLE_PARTIAL_FILE;
    return Outcome::Failed;
  }
  const bool cannotResume = result == CURLE_RANGE_ERROR || (result == CURLE_HTTP_RETURNED_ERROR && code == 416);
  if (cannotResume && resumeOffset_ > 0) return Outcome::Restart;
  // The server says the file is not there (whether or not a part of it was
  // kept): asking again gets the same answer. Only a status line libcurl and
  // we read alike counts.
  const bool gone = result == CURLE_HTTP_RETURNED_ERROR && (code == 404 || code == 410) && answer_.status == code;
  return gone ? Outcome::Gone : Outcome::Failed;
}

}  // namespace webpull
