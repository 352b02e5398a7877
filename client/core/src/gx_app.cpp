// CGXApp: construction, destruction, the account setters, the window title
// and the steps of a client run that are not loops.
#include "core/gx_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>

#include "common/md5.h"
#include "core/dev_mode.h"
#include "core/program_ini.h"
#include "core/services.h"
#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/window_messages.h"

const std::u16string_view core::kInstanceMutexName = u"\u2212\uAA33\uCCBB\uEEDD\uD1FF\u2A1C\u013B";

namespace {

// The instance stays reachable while its destructor runs: socket and timer
// threads that still report while the connections and timers are being
// closed must reach this object, not make a second one.
std::atomic<CGXApp*> g_instance{nullptr};

// Destroys the instance at process exit when the entry point has not.
struct StaticOwner {
  ~StaticOwner() { CGXApp::DestroyInstance(); }
};

}  // namespace

CGXApp& CGXApp::GetInstance() {
  if (CGXApp* app = g_instance.load(std::memory_order_acquire)) return *app;
  // The statics the destructor uses are made first so that they outlive the owner.
  core::InstalledServices();
  platform::DebugOutputLock();
  static StaticOwner owner;
  // The first call comes from the entry point, before any other thread runs.
  CGXApp* app = new CGXApp;
  g_instance.store(app, std::memory_order_release);
  return *app;
}

void CGXApp::DestroyInstance() {
  CGXApp* app = g_instance.load(std::memory_order_acquire);
  if (app == nullptr) return;
  delete app;
  g_instance.store(nullptr, std::memory_order_release);
}

CGXApp::CGXApp() {
  // Created empty or truncated and held open for the whole run; nothing is written.
  std::string path = core::ProgramPath(u"net.txt").string();
  netTxtFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  options.SetDefaults();
  timerQueue = std::make_unique<platform::TimerQueue>();
}

CGXApp::~CGXApp() {
  if (timerQueue) {
    for (core::TimerRecord& record : timers) {
      if (record.handle != 0) timerQueue->DeleteTimer(record.handle);
    }
    timers.clear();
    timerQueue.reset();
  }
  core::INetworkService* network = core::InstalledServices().network;
  if (network) network->CloseAll();
  instanceMutex.reset();
  {
    std::lock_guard<std::mutex> lock(platform::DebugOutputLock());
    if (netTxtFd >= 0) ::close(netTxtFd);
    netTxtFd = -1;
  }
  // Packets still queued belong to their events; free them with the queue.
  AppEvent event{};
  while (TakeEvent(event)) {
    if (event.source == EVENT_PACKET && event.payload != 0 && network) network->FreePacket(event.payload);
  }
}

bool CGXApp::IsAnotherInstanceRunning() {
  platform::InstanceLock::Result result = platform::InstanceLock::Result::Unavailable;
  std::unique_ptr<platform::InstanceLock> lock = platform::InstanceLock::Create(core::kInstanceMutexName, result);
  switch (result) {
    case platform::InstanceLock::Result::Acquired:
      lock->DescribeHolder(platform::ProgramFolderUtf8());
      instanceMutex = std::move(lock);
      return false;
    case platform::InstanceLock::Result::AlreadyHeld:
      // Quiet for players, as the platform's mutex is; an author who starts
      // the client again from a terminal learns why nothing opens.
      if (core::DevModeEnabled()) {
        const std::string holder = platform::InstanceLock::HolderOf(core::kInstanceMutexName);
        platform::WriteDebugLineUtf8("hallclient: already running (" + (holder.empty() ? "another copy" : holder) +
                                     "); this start ends");
      }
      return true;
    case platform::InstanceLock::Result::Unavailable:
      break;
  }
  platform::WriteDebugLineUtf8("hallclient: cannot create the single-instance lock " +
                               platform::InstanceLock::LockFilePath(core::kInstanceMutexName) + "; running without it");
  return false;
}

void CGXApp::LoadQueueSettings() {
  // A value below 1 keeps the default: a queue bound of 0 would stop every
  // connection for good, a budget of 0 would handle no event.
  auto read = [](std::u16string_view key, std::size_t fallback) -> std::size_t {
    int value = ReadProgramIniInt(u"local.ini", u"Client", key, 0);
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
  };
  const core::EventQueueSettings defaults;
  queueSettings.maxEvents = read(u"QueueEvents", defaults.maxEvents);
  queueSettings.maxPacketBytes = read(u"QueueBytes", defaults.maxPacketBytes);
  queueSettings.frameBudgetMs = static_cast<std::uint32_t>(read(u"FrameBudget", defaults.frameBudgetMs));
}

bool CGXApp::InitRuntime() {
  // The frame loop runs on the UI thread's Qt event loop; without it neither phase can run.
  if (QCoreApplication::instance() == nullptr) return false;
  LoadQueueSettings();
  frameTimerStarted = true;
  if (core::INetworkService* network = core::InstalledServices().network) network->StartUp();
  return true;
}

void CGXApp::Shutdown() {
  if (core::INetworkService* network = core::InstalledServices().network) network->CleanUp();
  frameTimerStarted = false;
  if (core::IMainWindow* window = core::ExistingMainWindow()) {
    platform::SendWindowMessage(window->Window(), platform::WM_CLOSE_MESSAGE, 0, 0);
  }
}

void CGXApp::ReturnToLogin() {
  core::IMainWindow* window = core::ExistingMainWindow();
  platform::WindowHandle handle = window ? window->Window() : 0;
  platform::PostWindowMessage(handle, platform::WM_CLOSE_MESSAGE, 0, 0);
  // Released first, so that the new client's single-instance check passes.
  instanceMutex.reset();
  platform::ShellStart(platform::ProgramFile(), u"-n");
  // Without a main window no close would end this run; end the loop that is running.
  if (!platform::IsWindowAlive(handle)) platform::PostQuitMessage(0);
}

std::u16string CGXApp::GetWindowTitle() {
  if (windowTitle.empty()) {
    windowTitle = ReadProgramIniText(u"local.ini", u"Name", u"Name", 256) +
                  ReadProgramIniText(u"game.ini", u"VERSION", u"version", 256);
  }
  return windowTitle;
}

void CGXApp::SetLoginAccount(std::u16string_view name, int kind) {
  accountName.assign(name.substr(0, 12));
  loginKind = kind;
}

void CGXApp::SetLoginPassword(std::u16string_view text) {
  // The login dialog shows a saved digest in its password field.
  if (!passwordDigest.empty() && text == passwordDigest) return;
  std::optional<std::string> ansi = platform::WideToAnsi(text);
  if (!ansi) {
    // No ANSI form: an empty digest fails the login instead of matching another password.
    passwordDigest.clear();
    return;
  }
  CGXMD5 md5(*ansi);
  passwordDigest = md5.HexDigestW();
}

void CGXApp::SetRegisteredAccount(std::u16string_view name, std::u16string_view password) {
  regAccountName.assign(name.substr(0, 12));
  regPassword.assign(password.substr(0, 33));
}

void CGXApp::SharePlayer() {
  std::lock_guard<std::mutex> lock(playerLock);
  sharedPlayer = player;
}

core::PlayerData CGXApp::SharedPlayer() {
  std::lock_guard<std::mutex> lock(playerLock);
  return sharedPlayer;
}

void CGXApp::StorePlayer(const core::PlayerData& record) {
  player = record;
  SharePlayer();
}
