// Timers of the application and the scripts, on the application's timer queue.
#include <algorithm>

#include "core/gx_app.h"
#include "core/services.h"
#include "core/window_message_ids.h"

void CGXApp::AddTimer(std::int32_t id, std::uint32_t periodMs, std::int32_t tag) {
  RemoveTimer(id, tag);
  if (!timerQueue) return;
  core::TimerRecord& record = timers.emplace_back();
  record.tag = tag;
  record.id = id;
  core::TimerRecord* address = &record;  // list nodes never move
  record.handle = timerQueue->CreateTimer(periodMs, periodMs, [this, address] { TimerCallback(address); });
  if (record.handle == 0) timers.pop_back();  // a timer that cannot be made is forgotten
}

void CGXApp::RemoveTimer(std::int32_t id, std::int32_t tag) {
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const core::TimerRecord& r) { return r.id == id && r.tag == tag; });
  if (it == timers.end()) return;
  // DeleteTimer waits for a running callback, so the record is not freed under it.
  if (it->handle != 0 && timerQueue) timerQueue->DeleteTimer(it->handle);
  it->handle = 0;
  timers.erase(it);
}

void CGXApp::RemoveTimersByTag(std::int32_t tag) {
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->tag != tag) {
      ++it;
      continue;
    }
    if (it->handle != 0 && timerQueue) timerQueue->DeleteTimer(it->handle);
    it->handle = 0;
    it = timers.erase(it);
  }
}

void CGXApp::TimerCallback(core::TimerRecord* record) {
  if (record == nullptr || record->id != HEARTBEAT_TIMER_ID) return;
  if (core::INetworkService* network = core::InstalledNetwork()) network->SendHeartbeats();
}
