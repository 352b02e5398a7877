// Test parts for the interfaces of core/services.h that record what the core
// asks of them, in one shared log.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_event.h"
#include "core/services.h"
#include "core/window_message_ids.h"
#include "platform/window_messages.h"

namespace coretest {

// Lines stand in the order in which Add obtained the mutex, so calls made by different parts, even
// on different threads, can be compared as one sequence.
class EventLog {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Hands out a copy made under the lock, so a caller can walk it while other threads keep adding.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RecordingNetwork : public core::INetworkService {
 public:
  explicit RecordingNetwork(EventLog& log) : log_(log) {}
  void StartUp() override { log_.Add("startup"); }
  void CleanUp() override { log_.Add("cleanup"); }
  void CloseAll() override {
    log_.Add("close all");
    // Runs after the line is logged, so whatever the hook causes appears behind "close all".
    if (onCloseAll) onCloseAll();
  }
  void SendHeartbeats() override { ++heartbeats; }
  void FreePacket(std::uint32_t handle) override { log_.Add("free " + std::to_string(handle)); }
  void PauseReceiving() override { log_.Add("pause receiving"); }
  void ResumeReceiving() override { log_.Add("resume receiving"); }
  // Counted rather than logged, so that heartbeats do not disturb the exact line sequences tests
  // compare.
  std::atomic<int> heartbeats{0};
  std::function<void()> onCloseAll;  // runs while the connections close

 private:
  EventLog& log_;
};

class RecordingSounds : public core::ISoundService {
 public:
  explicit RecordingSounds(EventLog& log) : log_(log) {}
  void PollSounds() override { log_.Add("sounds"); }

 private:
  EventLog& log_;
};

inline std::string Describe(const AppEvent& e) {
  if (e.source == EVENT_PACKET) return "packet " + std::to_string(e.payload);
  return "control " + std::to_string(e.code) + " " + std::to_string(e.payload) + " " + std::to_string(e.param1) + " " +
         std::to_string(e.param2) + " " + std::string(e.text, strnlen(e.text, sizeof e.text));
}

class RecordingMainWindow : public core::IMainWindow {
 public:
  explicit RecordingMainWindow(EventLog& log) : log_(log) {}
  // The registered handler captures this object, so it has to be withdrawn before the object goes.
  ~RecordingMainWindow() override { platform::UnregisterWindow(handle_); }
  bool Create(const std::u16string&, int width, int height) override {
    log_.Add("create " + std::to_string(width) + "x" + std::to_string(height));
    handle_ = platform::RegisterWindow([this](std::uint32_t msg, platform::WParam, platform::LParam) {
      if (msg == platform::WM_CLOSE_MESSAGE) log_.Add("close");
      return std::intptr_t(0);
    });
    // A test's false is returned only after the window is registered, so the destructor has a
    // handle to withdraw in that case too.
    return createResult;
  }
  platform::WindowHandle Window() const override { return handle_; }
  bool OnMessage(AppEvent& event) override {
    log_.Add(Describe(event));
    if (onMessage) onMessage();
    return true;
  }
  void Tick() override {
    log_.Add("tick");
    // Counted before the hook runs, so onTick sees 1 in the first frame.
    ++ticks;
    if (onTick) onTick(ticks);
  }
  bool createResult = true;
  int ticks = 0;
  std::function<void(int)> onTick;
  std::function<void()> onMessage;  // after each message is logged

 private:
  EventLog& log_;
  platform::WindowHandle handle_ = 0;
};

class TestLoginDialog : public core::ILoginDialog {
 public:
  TestLoginDialog(EventLog& log, bool createResult, std::function<void()> onCreate)
      : log_(log), createResult_(createResult), onCreate_(std::move(onCreate)) {}
  // Logged for a dialog whose Create failed as well; the log must therefore outlive the dialog.
  ~TestLoginDialog() override {
    platform::UnregisterWindow(handle_);
    log_.Add("dialog destroyed");
  }
  bool Create(int showCommand) override {
    log_.Add("dialog create " + std::to_string(showCommand));
    // A refused create leaves the handle at 0 and skips onCreate_.
    if (!createResult_) return false;
    handle_ = platform::RegisterWindow([this](std::uint32_t msg, platform::WParam w, platform::LParam) {
      // The sender passes the address of a 32-bit integer in w, and the answer is written there: 1
      // for busy, 0 for free. That integer must still exist when the message is handled.
      if (msg == UM_QUERY_LOGIN_BUSY) {
        log_.Add("busy?");
        *reinterpret_cast<std::int32_t*>(w) = busy ? 1 : 0;
      }
      return std::intptr_t(0);
    });
    // Called once the handle is set, so the hook can read Window() and queue events before Create
    // returns.
    if (onCreate_) onCreate_();
    return true;
  }
  platform::WindowHandle Window() const override { return handle_; }
  bool busy = false;

 private:
  EventLog& log_;
  bool createResult_;
  std::function<void()> onCreate_;
  platform::WindowHandle handle_ = 0;
};

inline AppEvent ControlEvent(std::int32_t code, std::uint32_t payload = 0, std::int32_t p1 = 0, std::int32_t p2 = 0) {
  AppEvent e{};
  e.source = EVENT_CONTROL;
  e.code = code;
  e.payload = payload;
  e.param1 = p1;
  e.param2 = p2;
  return e;
}

// The handle travels in payload, so PacketEvent(21) is described as "packet 21".
inline AppEvent PacketEvent(std::uint32_t handle) {
  AppEvent e{};
  e.source = EVENT_PACKET;
  e.payload = handle;
  return e;
}

}  // namespace coretest
