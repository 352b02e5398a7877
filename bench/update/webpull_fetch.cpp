// Fetches one URL into one file through Webpull, as `curl -o` does, so that
// the benchmark can time both as separate processes.
//   update_webpull_fetch URL FILE
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "webpull/webpull.h"

namespace {

std::mutex gLock;
std::condition_variable gWake;
int gEnd = -1;

void WEBPULL_CALL OnDone(HTTP_TASK, int status) {
  std::lock_guard<std::mutex> lock(gLock);
  gEnd = status;
  gWake.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(WEBPULL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "cannot load %s: %s\n", WEBPULL_LIBRARY, dlerror());
    return 1;
  }
  auto open = reinterpret_cast<PFN_HTTP_Task_Open>(dlsym(lib, "HTTP_Task_Open"));
  auto init = reinterpret_cast<PFN_HTTP_Task_Init>(dlsym(lib, "HTTP_Task_Init"));
  auto execute = reinterpret_cast<PFN_HTTP_Task_Execute>(dlsym(lib, "HTTP_Task_Execute"));
  auto status = reinterpret_cast<PFN_HTTP_Task_GetStatus>(dlsym(lib, "HTTP_Task_GetStatus"));
  auto close = reinterpret_cast<PFN_HTTP_Task_Close>(dlsym(lib, "HTTP_Task_Close"));
  auto setDone = reinterpret_cast<PFN_HTTP_SetDoneCB>(dlsym(lib, "HTTP_SetDoneCB"));
  const HTTP_TASK task = open();
  init(task, argv[1], argv[2], "", "");
  if (setDone) setDone(task, &OnDone);
  if (!execute(task)) return 1;
  // Told of the end as the updater is; a library without the notice is
  // polled as the updater polls it then.
  int s;
  if (setDone) {
    std::unique_lock<std::mutex> lock(gLock);
    gWake.wait(lock, [] { return gEnd >= 0; });
    s = gEnd;
  } else {
    while ((s = status(task)) != HTTP_TASK_COMPLETE && s != HTTP_TASK_FAILED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  close(task);
  return s == HTTP_TASK_COMPLETE ? 0 : 1;
}
