#include "hall/main_wnd.h"

#include <QGuiApplication>
#include <QIcon>
#include <chrono>

#include "core/dev_mode.h"
#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/tray.h"
#include "core/window_message_ids.h"
#include "hall/dev_tools.h"
#include "main_widget.h"
#include "media/particles.h"
#include "media/sound.h"
#include "net/app_network.h"
#include "platform/program_folder.h"
#include "script/archive_reader.h"
#include "spritekern/log_manager.h"

namespace {

CSHMainWnd* g_mainWnd = nullptr;

// The hall archives, mounted in this order; the first that holds a name serves it.
// The game's archives come after them, so a game never changes what the
// hall's names read; a game that is not installed leaves them out quietly.
constexpr const char16_t* kHallArchives[] = {
    u"hall\\sound\\sound.gxp",   u"hall\\Image\\image.gxp", u"hall\\Script\\script.gxp",
    u"hall\\UI\\ui.gxp",         u"hall\\prop\\prop.gxp",   u"login.gxp",
    u"game\\script\\script.gxp", u"game\\image\\image.gxp", u"game\\ui\\ui.gxp",
};
constexpr const char16_t* kHallList = u"Hall\\Script\\GameWnd.ll";
constexpr const char16_t* kAccountTitle = u"游戏平台，帐号：";

// What error lines call the hall's list: the content folder's file when it
// serves the list in development mode.
std::string HallListName() {
  const std::string name = "Hall\\Script\\GameWnd.ll";
  IArchiveReader* reader = CurrentArchiveReader();
  return reader ? reader->SourceName(name) : name;
}

}  // namespace

std::uint32_t TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return std::uint32_t(ms.count());
}

class CSHMainWnd::BusyScope {
 public:
  explicit BusyScope(CSHMainWnd* window) : window_(window) { ++window_->busy_; }
  ~BusyScope() {
    if (--window_->busy_ == 0 && window_->destroyWhenIdle_) window_->OnDestroy();  // may delete it
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CSHMainWnd* window_;
};

CSHMainWnd* CSHMainWnd::Instance() {
  if (!g_mainWnd) g_mainWnd = new CSHMainWnd();
  return g_mainWnd;
}

CSHMainWnd* CSHMainWnd::Existing() { return g_mainWnd; }

CSHMainWnd::CSHMainWnd() = default;

CSHMainWnd::~CSHMainWnd() {
  if (widget_) {
    widget_->Detach();
    delete widget_;
  }
  if (handle_) platform::UnregisterWindow(handle_);
  if (engine_) engine_->Release();
  hall_.Close();  // the hall state, then the single instance
  if (g_mainWnd == this) g_mainWnd = nullptr;
}

QWidget* CSHMainWnd::Widget() const { return widget_; }

bool CSHMainWnd::Create(const std::u16string& title, int width, int height) {
  if (widget_) return false;
  widget_ = new hall::MainWidget(this);
  widget_->move(0, 0);
  widget_->resize(width, height);
  widget_->setWindowIcon(QGuiApplication::windowIcon());
  std::u16string name = ReadProgramIniText(u"local.ini", u"Name", u"Name", 256);
  widget_->setWindowTitle(QString::fromUtf16(name.data(), qsizetype(name.size())));
  handle_ = platform::RegisterWindow(
      [this](std::uint32_t message, platform::WParam w, platform::LParam l) { return WindowProc(message, w, l); });
  tray_ = std::make_unique<core::CGXTray>(widget_, handle_);
  const platform::WindowHandle handle = handle_;
  {
    BusyScope busy(this);
    OnCreate(title, width, height);
  }
  // A script may have closed the window while it was being created.
  if (!platform::IsWindowAlive(handle)) return false;
  widget_->show();
  return true;
}

void CSHMainWnd::OnCreate(const std::u16string& title, int width, int height) {
  // 1-2: the game main object, the start time, the engine.
  gameMain_ = std::make_unique<CGXGameMain>();
  startTime_ = TickCount();
  engine_ = CreateEngineObject(width, height, 1, this);
  hall_.SetEngine(engine_);
  hall_.SetGameMain(reinterpret_cast<std::uintptr_t>(gameMain_.get()));

  // Development mode: the content folder comes before the archives, and the
  // error panel and the reload key are there from the first script on.
  if (core::DevModeEnabled()) {
    dev_ = std::make_unique<CDevTools>();
    hall_.SetKeyFilter([this](const EngineEvent& event) { return dev_ && dev_->OnKey(event); });
  }

  // 3: switches, texts, frame callbacks.
  if (engine_) SetUpEngine(title);

  // 4: particles.
  particles_ = std::make_unique<ParticleManager>(engine_);

  // 5-10: archives, the hall scripts and the account title, when the engine
  // is in the window. Without an engine the window stays empty, as when it
  // cannot attach.
  if (engine_ && engine_->AttachWindow(widget_)) {
    for (const char16_t* archive : kHallArchives) engine_->MountArchive(platform::ProgramFolderWide() + archive);
    const std::uint8_t* list = nullptr;
    std::size_t size = 0;
    if (!engine_->ReadArchiveEntry(kHallList, &list, &size)) return;  // nothing further runs
    hall_.RunList(list, size, HallListName());
    hall_.InitWindow();
    engine_->SetWindowTitle(kAccountTitle + CGXApp::GetInstance().GetPlayer().NickName());
  }

  // 11-12: the servers and the input caret.
  ConnectHall();
  ConnectPic();
  caret_ = QRect(100, 100, 0, 0);
}

void CSHMainWnd::SetUpEngine(const std::u16string& title) {
  engine_->SetSwitch(6, false);
  engine_->SetSwitch(4, true);
  engine_->SetSwitch(3, false);
  engine_->SetText(ENGINE_TEXT_TITLE, title);
  // [Client] LogLimit: bytes log.txt may hold before it becomes log.old.txt.
  const int logLimit = ReadProgramIniInt(u"local.ini", u"Client", u"LogLimit", int(CGXLogManager::kDefaultSizeLimit));
  CGXLogManager::GetSingletonPtr()->SetSizeLimit(logLimit >= 0 ? std::uint64_t(logLimit)
                                                               : CGXLogManager::kDefaultSizeLimit);
  engine_->SetText(ENGINE_TEXT_LOG_FILE, u"log.txt");
  engine_->SetCallback(ENGINE_CB_FRAME_UPDATE, [this] {
    if (particles_) particles_->UpdateAll(ParticleManager::kFrameStep);
    return hall_.FrameUpdate();
  });
  engine_->SetCallback(ENGINE_CB_BEGIN_RENDER, [this] { return hall_.BeginRender(); });
  engine_->SetCallback(ENGINE_CB_END_RENDER, [this] {
    const bool handled = hall_.EndRender();
    if (dev_ && engine_) dev_->DrawPanel(*engine_);
    return handled;
  });
  engine_->SetPair(100, 25);
  engine_->SetSwitch(5, true);
  engine_->SetSwitch(7, true);
  engine_->SetWindowIcon(u"");  // the program's icon
}

bool CSHMainWnd::OnMessage(AppEvent& event) {
  BusyScope busy(this);
  return hall_.OnMessage(event);
}

void CSHMainWnd::Tick() {
  if (!engine_) return;
  BusyScope busy(this);
  // Only here, outside every script call (a reload asked for inside a
  // callback waits until that callback has returned).
  if (dev_ && busy_ == 1 && dev_->TakeReload()) ReloadHall();
  if (!engine_) return;  // a script closed the window
  engine_->AdvanceTime(float(std::uint32_t(TickCount() - startTime_)));
  engine_->TickStep1(0);
  engine_->TickStep2(0);
  engine_->TickStep3();
  if (particles_) particles_->RenderAll();
  engine_->TickStep4();
}

void CSHMainWnd::ReloadHall() {
  if (!engine_) return;
  BusyScope busy(this);
  const std::uint8_t* list = nullptr;
  std::size_t size = 0;
  if (!engine_->ReadArchiveEntry(kHallList, &list, &size)) return;
  if (dev_) dev_->Dismiss();
  // Pictures and sounds are kept once read: those whose files changed go,
  // so the reload shows them. Particle descriptions are read at each AddPS.
  const std::size_t pictures = engine_->ReloadChangedPictures();
  const std::size_t sounds = SoundManager::Current() ? SoundManager::Current()->ReloadChangedSounds() : 0;
  CGXLogManager::GetSingletonPtr()->LogMessageUtf8("reloading the hall scripts (changed: " + std::to_string(pictures) +
                                                       " pictures, " + std::to_string(sounds) + " sounds)",
                                                   LML_NORMAL);
  hall_.RunList(list, size, HallListName());
  hall_.InitWindow();
}

std::intptr_t CSHMainWnd::WindowProc(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) {
  switch (message) {
    case platform::WM_CLOSE_MESSAGE:
      WindowProc(WM_DESTROY_MESSAGE, 0, 0);  // may delete this object
      CGXApp::GetInstance().instanceMutex.reset();
      return 0;
    case WM_DESTROY_MESSAGE:
      OnDestroy();
      return 0;
    case platform::WM_COMMAND_MESSAGE:
      if (tray_) tray_->OnTrayCommand(std::uint32_t(wParam));  // the whole wParam is the command
      return 1;
    case UM_TRAY_NOTIFY:
      if (tray_) tray_->OnTrayNotify(lParam);
      return 1;
    default: {
      if (!engine_) return 0;
      BusyScope busy(this);
      std::intptr_t result = 0;
      return engine_->HandleWindowMessage(handle_, message, wParam, lParam, &result) ? 1 : 0;
    }
  }
}

void CSHMainWnd::WidgetGone() {
  widget_ = nullptr;
  WindowProc(WM_DESTROY_MESSAGE, 0, 0);
}

void CSHMainWnd::OnDestroy() {
  if (destroying_) return;
  if (busy_ > 0) {  // the running call still uses the objects
    destroyWhenIdle_ = true;
    return;
  }
  destroying_ = true;
  tray_.reset();
  hall_.SetKeyFilter(nullptr);
  dev_.reset();
  caret_.reset();
  gameMain_.reset();
  if (engine_) engine_->Release();
  engine_ = nullptr;
  hall_.SetEngine(nullptr);
  particles_.reset();
  platform::PostQuitMessage(0);
  platform::UnregisterWindow(handle_);
  handle_ = 0;
  if (widget_) {
    widget_->Detach();
    widget_->hide();
    widget_->deleteLater();
    widget_ = nullptr;
  }
  delete this;  // closes the hall state and forgets the single instance
}

void InstallHallServices(core::ClientServices& services) {
  services.mainWindow = [] { return static_cast<core::IMainWindow*>(CSHMainWnd::Instance()); };
  services.existingMainWindow = [] { return static_cast<core::IMainWindow*>(CSHMainWnd::Existing()); };
}
