// The event queue: producers on any thread, consumers on the UI thread.
#include <new>
#include <system_error>

#include "core/gx_app.h"
#include "core/services.h"
#include "core/window_message_ids.h"
#include "platform/message_loop.h"

void PostAppEvent(const AppEvent& event) { CGXApp::GetInstance().PostAppEvent(event); }

bool CGXApp::Enqueue(const AppEvent& event) {
  try {
    std::lock_guard<std::mutex> lock(queueLock);
    eventQueue.push_back(event);
  } catch (const std::system_error&) {
    return false;  // the lock could not be taken: the event is dropped
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CGXApp::PostAppEvent(const AppEvent& event) {
  if (Enqueue(event)) platform::WakeLoop();
}

bool CGXApp::TakeEvent(AppEvent& out) {
  std::lock_guard<std::mutex> lock(queueLock);
  if (eventQueue.empty()) return false;
  out = eventQueue.front();
  eventQueue.pop_front();
  return true;
}

std::size_t CGXApp::QueuedEventCount() {
  std::lock_guard<std::mutex> lock(queueLock);
  return eventQueue.size();
}

void CGXApp::HandlePacketEvent(AppEvent& event) {
  if (IMainWindow* window = ExistingMainWindow()) window->OnMessage(event);
  if (event.payload != 0) {
    if (INetworkService* network = InstalledServices().network) network->FreePacket(event.payload);
  }
  event.payload = 0;
}

bool CGXApp::DispatchEvent(AppEvent& event) {
  if (event.source == EVENT_CONTROL && event.code == CODE_RETURN_TO_LOGIN) {
    ReturnToLogin();
    return true;
  }
  IMainWindow* window = ExistingMainWindow();
  if (!window) return false;
  window->OnMessage(event);
  return true;
}

void CGXApp::DrainLoginEvents() {
  // Only the events present now: one put back below waits for the next pass,
  // so the dialog gets to handle its messages in between.
  for (std::size_t budget = QueuedEventCount(); budget > 0; --budget) {
    AppEvent event{};
    if (!TakeEvent(event)) return;
    if (event.source == EVENT_PACKET) {
      HandlePacketEvent(event);
      continue;
    }
    if (event.source != EVENT_CONTROL) continue;
    if (event.code == CODE_QUIT) {
      platform::PostQuitMessage(0);
      return;
    }
    if (event.code == CODE_LOGIN_PENDING) {
      std::int32_t busy = 0;
      platform::SendWindowMessage(loginDialogWindow, UM_QUERY_LOGIN_BUSY,
                                  reinterpret_cast<platform::WParam>(&busy), 0);
      if (busy != 0) {
        AppEvent pending{};
        pending.source = EVENT_CONTROL;
        pending.code = CODE_LOGIN_PENDING;
        Enqueue(pending);  // no wake: the dialog's next message runs the next pass
      }
      continue;
    }
    DispatchEvent(event);
  }
}

bool CGXApp::RunFrame() {
  AppEvent event{};
  while (TakeEvent(event)) {
    const bool isControl = event.source == EVENT_CONTROL;
    const bool isQuit = isControl && event.code == CODE_QUIT;
    if (isControl) {
      if (event.code == CODE_RETURN_TO_LOGIN) {
        ReturnToLogin();
      } else {
        DispatchEvent(event);
      }
    } else if (event.source == EVENT_PACKET) {
      HandlePacketEvent(event);
    }
    if (isQuit) return false;
  }
  if (IMainWindow* window = ExistingMainWindow()) window->Tick();
  if (ISoundService* sounds = InstalledServices().sounds) sounds->PollSounds();
  return true;
}
