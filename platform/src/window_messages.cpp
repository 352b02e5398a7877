// The registry of window handles. Posted messages travel as queued calls on
// the application object, so Qt delivers them on the UI thread in the order
// each thread posted them; the handle is looked up again on arrival.
#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<WindowHandle, std::shared_ptr<MessageHandler>> handlers;
  WindowHandle next = 1;  // handles are never reused while the process runs
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static destructor
  return *registry;
}

std::shared_ptr<MessageHandler> HandlerOf(WindowHandle handle) {
  if (handle == 0) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.handlers.find(handle);
  return it == r.handlers.end() ? nullptr : it->second;
}

struct Posted {
  WindowHandle handle;
  std::uint32_t msg;
  WParam w;
  LParam l;
};
// UI thread only.
int g_holdDepth = 0;
std::deque<Posted> g_held;

void DeliverNow(const Posted& m) {
  if (m.msg == WM_QUIT_MESSAGE) {
    // A quit posted to a window ends the loop like the thread's quit message.
    PostQuitMessage(static_cast<int>(m.w));
    return;
  }
  if (auto handler = HandlerOf(m.handle)) (*handler)(m.msg, m.w, m.l);
}

// Hands on the kept messages while nothing holds them; a handler that holds
// again leaves the rest for the next release.
void DeliverHeld() {
  while (g_holdDepth == 0 && !g_held.empty()) {
    Posted m = g_held.front();
    g_held.pop_front();
    DeliverNow(m);
  }
}

void Deliver(WindowHandle handle, std::uint32_t msg, WParam w, LParam l) {
  // Behind kept ones too, so that the order stays the order of posting.
  if (g_holdDepth > 0 || !g_held.empty()) {
    g_held.push_back({handle, msg, w, l});
    return;
  }
  DeliverNow({handle, msg, w, l});
}

}  // namespace

WindowHandle RegisterWindow(MessageHandler handler) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowHandle handle = r.next++;
  if (r.next == 0) r.next = 1;
  r.handlers[handle] = std::make_shared<MessageHandler>(std::move(handler));
  return handle;
}

void UnregisterWindow(WindowHandle handle) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.handlers.erase(handle);
}

bool IsWindowAlive(WindowHandle handle) { return HandlerOf(handle) != nullptr; }

void HoldPostedMessages() { ++g_holdDepth; }

void ReleasePostedMessages() {
  if (g_holdDepth > 0 && --g_holdDepth == 0 && !g_held.empty()) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app, [] { DeliverHeld(); }, Qt::QueuedConnection);
  }
}

// Without a QCoreApplication there is no UI thread to deliver to: the message
// is dropped and the post reports false.
bool PostWindowMessage(WindowHandle handle, std::uint32_t msg, WParam w, LParam l) {
  if (!IsWindowAlive(handle)) return false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  return QMetaObject::invokeMethod(
      app, [handle, msg, w, l] { Deliver(handle, msg, w, l); }, Qt::QueuedConnection);
}

// Called off the UI thread, the call waits until the UI thread has handled
// the message, as the platform's send does.
std::intptr_t SendWindowMessage(WindowHandle handle, std::uint32_t msg, WParam w, LParam l) {
  auto handler = HandlerOf(handle);
  if (!handler) return 0;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return (*handler)(msg, w, l);
  std::intptr_t result = 0;
  QMetaObject::invokeMethod(
      app,
      [&] {
        if (auto current = HandlerOf(handle)) result = (*current)(msg, w, l);
      },
      Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace platform
