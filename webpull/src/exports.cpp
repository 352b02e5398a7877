// The C interface: handles are ids in a process-wide table, so a stale or
// made-up handle finds nothing instead of touching freed memory.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "download_task.h"
#include "platform/paths.h"
#include "url_text.h"
#include "webpull/webpull.h"

namespace {

using webpull::DownloadTask;

// `lock` guards the map and `last` during lookups and changes; it is not held while a task's own
// methods run.
struct TaskTable {
  std::mutex lock;
  std::unordered_map<HTTP_TASK, std::shared_ptr<DownloadTask>> tasks;
  HTTP_TASK last = 0;
};

// Never destroyed: a transfer may still be running while the process ends.
TaskTable& Table() {
  static auto* table = new TaskTable;
  return *table;
}

// The caller gets a shared owner, so a task found here outlives a concurrent HTTP_Task_Close until
// that caller lets go of it.
std::shared_ptr<DownloadTask> Find(HTTP_TASK task) {
  TaskTable& table = Table();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.tasks.find(task);
  return it == table.tasks.end() ? nullptr : it->second;
}

// Runs `use` on the task, or gives `missing` for an unknown handle.
template <typename R, typename F>
R WithTask(HTTP_TASK task, R missing, F&& use) {
  const std::shared_ptr<DownloadTask> found = Find(task);
  return found ? use(*found) : missing;
}

}  // namespace

extern "C" {

WEBPULL_API HTTP_TASK WEBPULL_CALL HTTP_Task_Open(void) {
  static std::once_flag curlReady;
  static bool curlOk = false;
  // Runs once per process, at the first open; concurrent first callers wait for it. A failure is
  // remembered, so every later open returns 0 as well.
  std::call_once(curlReady, [] { curlOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!curlOk) return 0;
  TaskTable& table = Table();
  std::lock_guard<std::mutex> lock(table.lock);
  // Counting starts at 1, which leaves 0 free to mean failure. Closing does not give a number
  // back: after 1 is closed, the next open still yields 2.
  const HTTP_TASK handle = ++table.last;
  table.tasks.emplace(handle, std::make_shared<DownloadTask>(handle));
  return handle;
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_Init(HTTP_TASK task, const char* url, const char* localPath, const char*,
                                             const char*) {
  auto found = Find(task);
  if (!found || url == nullptr || localPath == nullptr || *url == '\0' || *localPath == '\0') return;
  found->Init(webpull::EscapeUrl(url), platform::NativePathAnsi(localPath));
}

WEBPULL_API void WEBPULL_CALL HTTP_SetErrorCB(HTTP_TASK task, HTTP_ERROR_CALLBACK callback) {
  if (auto found = Find(task)) found->SetErrorCallback(callback);
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_SetLowSpeed(HTTP_TASK task, int bytesPerSecond, int seconds) {
  if (auto found = Find(task)) found->SetLowSpeed(bytesPerSecond, seconds);
}

WEBPULL_API void WEBPULL_CALL HTTP_SetDoneCB(HTTP_TASK task, HTTP_DONE_CALLBACK callback) {
  if (auto found = Find(task)) found->SetDoneCallback(callback);
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_SetCondition(HTTP_TASK task, const char* etag, const char* lastModified) {
  if (auto found = Find(task)) found->SetCondition(etag ? etag : "", lastModified ? lastModified : "");
}

WEBPULL_API int WEBPULL_CALL HTTP_Task_GetAnswerField(HTTP_TASK task, int field, char* buffer, int size) {
  const std::string text = WithTask(task, std::string(), [field](DownloadTask& t) { return t.AnswerField(field); });
  if (buffer != nullptr && size > 0) {
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<int>(text.size());  // validators are bounded far below INT_MAX
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_SetMaxRate(HTTP_TASK task, int64_t bytesPerSecond) {
  if (auto found = Find(task)) found->SetMaxRate(bytesPerSecond);
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_SetSync(HTTP_TASK task, int on) {
  if (auto found = Find(task)) found->SetSync(on != 0);
}

WEBPULL_API int WEBPULL_CALL HTTP_Task_Execute(HTTP_TASK task) {
  return WithTask(task, 0, [](DownloadTask& t) { return t.Execute() ? 1 : 0; });
}

WEBPULL_API int64_t WEBPULL_CALL HTTP_Task_GetTotalFileSize(HTTP_TASK task) {
  // The fallback's type fixes WithTask's return type: a plain 0 would narrow sizes to int.
  return WithTask(task, int64_t{0}, [](DownloadTask& t) { return t.TotalSize(); });
}

WEBPULL_API int64_t WEBPULL_CALL HTTP_Task_GetTotalHaveFileSize(HTTP_TASK task) {
  return WithTask(task, int64_t{0}, [](DownloadTask& t) { return t.HaveSize(); });
}

WEBPULL_API int WEBPULL_CALL HTTP_Task_GetStatus(HTTP_TASK task) {
  // A closed handle is no longer in the table, so it reads as failed whatever the download's
  // outcome was.
  return WithTask(task, int{HTTP_TASK_FAILED}, [](DownloadTask& t) { return t.Status(); });
}

WEBPULL_API int WEBPULL_CALL HTTP_Task_GetTimeLeft(HTTP_TASK task) {
  return WithTask(task, -1, [](DownloadTask& t) { return t.TimeLeft(); });
}

WEBPULL_API int WEBPULL_CALL HTTP_Task_GetTimeRuned(HTTP_TASK task) {
  return WithTask(task, 0, [](DownloadTask& t) { return t.TimeRun(); });
}

WEBPULL_API double WEBPULL_CALL HTTP_Task_GetDownloadRate(HTTP_TASK task) {
  return WithTask(task, 0.0, [](DownloadTask& t) { return t.Rate(); });
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_Release(HTTP_TASK task) {
  // The entry stays in the table, so the handle can still be queried until HTTP_Task_Close.
  if (auto found = Find(task)) found->Release();
}

WEBPULL_API void WEBPULL_CALL HTTP_Task_Close(HTTP_TASK task) {
  std::shared_ptr<DownloadTask> closed;
  {
    TaskTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.tasks.find(task);
    if (it == table.tasks.end()) return;
    // Moving the pointer out keeps the task alive past the erase, so its destructor cannot run
    // under the table lock.
    closed = std::move(it->second);
    table.tasks.erase(it);
  }
  // Runs after the lock is dropped, so a slow release does not block calls on other handles. A
  // second close returns early above.
  closed->Release();
}

}  // extern "C"
