// The registry of window handles. Posted messages travel as queued calls on
// the application object, so Qt delivers them on the UI thread in the order
// each thread posted them; the handle is looked up again on arrival.
#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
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
  std::function<void()> call;        // a posted call instead of a message
  std::function<void()> afterwards;  // after the message
};
// UI thread only.
int g_holdDepth = 0;
std::deque<Posted> g_held;

void DeliverNow(const Posted& m) {
  if (m.call) {
    m.call();
  } else if (m.msg == WM_QUIT_MESSAGE) {
    // A quit posted to a window ends the loop like the thread's quit message.
    PostQuitMessage(static_cast<int>(m.w));
  } else if (auto handler = HandlerOf(m.handle)) {
    (*handler)(m.msg, m.w, m.l);
  }
  if (m.afterwards) m.afterwards();
}

// Hands on the kept messages while nothing holds them; a handler that holds
// again leaves the rest for the next release.
void DeliverHeld() {
  while (g_holdDepth == 0 && !g_held.empty()) {
    Posted m = std::move(g_held.front());
    g_held.pop_front();
    DeliverNow(m);
  }
}

void Deliver(Posted m) {
  // Behind kept ones too, so that the order stays the order of posting.
  if (g_holdDepth > 0 || !g_held.empty()) {
    g_held.push_back(std::move(m));
    return;
  }
  DeliverNow(m);
}

// Qt's event queue orders a post before its delivery with a lock of its
// own that race detectors do not see; this counter states that order in a
// form they do (and costs one atomic step on each side).
std::atomic<std::uint64_t> g_handOver{0};

bool Post(Posted m) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  g_handOver.fetch_add(1, std::memory_order_acq_rel);
  return QMetaObject::invokeMethod(
      app,
      [m = std::move(m)]() mutable {
        g_handOver.fetch_add(1, std::memory_order_acq_rel);
        Deliver(std::move(m));
      },
      Qt::QueuedConnection);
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
  return PostWindowMessage(handle, msg, w, l, nullptr);
}

bool PostWindowMessage(WindowHandle handle, std::uint32_t msg, WParam w, LParam l, std::function<void()> afterwards) {
  if (!IsWindowAlive(handle)) return false;
  return Post({handle, msg, w, l, nullptr, std::move(afterwards)});
}

bool PostToUiThread(std::function<void()> call) { return call && Post({0, 0, 0, 0, std::move(call), nullptr}); }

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
