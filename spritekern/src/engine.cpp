// The engine object's life and wiring: made and released, attached to a
// window, switches, callbacks and texts set, time advanced and input
// handed on. Its reads, frames, pictures and drawings live in the other
// engine_*.cpp files.
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include "engine_impl.h"
#include "input_map.h"
#include "platform/process.h"
#include "qt_text.h"
#include "script/script_log.h"
#include "spritekern/log_manager.h"

namespace spritekern {

namespace {

// The engine created last, until it is released; null when there is none.
Engine* g_current = nullptr;

// Tinted texels kept for turned and scaled sprites; pictures of texts;
// prepared turned and scaled copies.
constexpr std::size_t kTexelCacheBytes = 16u << 20;
// A shift by 20 counts in MiB, so this budget is 8,388,608 bytes.
constexpr std::size_t kTextCacheBytes = 8u << 20;
constexpr std::size_t kPreparedBytes = 16u << 20;

class ScriptLogSink final : public IScriptLog {
 public:
  void LogMessage(std::u16string_view text, int level) override {
    CGXLogManager::GetSingletonPtr()->LogMessage(text, LogMessageLevel(level));
  }
};

}  // namespace

Engine::Engine(int width, int height, IEventReceiver* receiver)
    : width_(width),
      height_(height),
      receiver_(receiver),
      back_(width, height, QImage::Format_ARGB32_Premultiplied),
      shown_(width, height, QImage::Format_ARGB32_Premultiplied),
      batch_(std::make_unique<SpriteBatch>(SpriteBatch::DefaultThreads())),
      texelCache_(kTexelCacheBytes),
      texts_(kTextCacheBytes),
      prepared_(kPreparedBytes),
      textures_([this](std::u16string_view name, std::vector<std::uint8_t>& out) { return ReadBytes(name, out); }) {
  back_.fill(Qt::black);
  shown_.fill(Qt::black);
  // Static, so the pointer handed over stays valid after this engine is gone.
  static ScriptLogSink sink;
  SetScriptLog(&sink);
}

Engine::~Engine() = default;

// Ends the engine's life; the destructor is private, so outside code comes through here. Each link
// is nulled so that a Lua state still holding one finds no engine. The canvas goes before the
// engine because its sink captures this and it paints from shown_. The two globals are cleared
// only while they still name this engine, which leaves a newer one in place.
void Engine::Release() {
  EndPainting();
  ops_.clear();
  lastOps_.clear();
  for (ScriptLink* link : links_) link->engine = nullptr;
  links_.clear();
  gui_.Clear();
  // A QPointer reads null once the parent window has destroyed the canvas, so it is not deleted
  // twice.
  delete canvas_.data();
  if (g_current == this) g_current = nullptr;
  if (CurrentArchiveReader() == this) SetCurrentArchiveReader(nullptr);
  delete this;
}

bool Engine::AttachWindow(QWidget* window) {
  if (!window) return false;
  // Attaching again replaces the earlier canvas, whichever window it was in.
  delete canvas_.data();
  window_ = window;
  canvas_ = new Canvas(window, &shown_, [this](const EngineEvent& e) { Deliver(e); });
  canvas_->setGeometry(0, 0, width_, height_);
  // Switches and caption may be set before a window exists; the stored values take effect here.
  canvas_->SetKeyboard(switches_[ENGINE_SWITCH_KEYBOARD]);
  if (switches_[ENGINE_SWITCH_HIDE_CURSOR]) canvas_->setCursor(Qt::BlankCursor);
  if (!caption_.empty()) window->setWindowTitle(ToQString(caption_));
  canvas_->show();
  canvas_->setFocus();
  return true;
}

void Engine::OpenPage(std::u16string_view address) {
  if (address.empty()) return;
  platform::ShellOpen(address);
}

void Engine::SetSwitch(int which, bool on) {
  if (which < 0 || which >= int(std::size(switches_))) return;
  if (switches_[which] != on) fullRedraw_ = true;  // the next frame may be drawn another way
  switches_[which] = on;
  if (!canvas_) return;
  if (which == ENGINE_SWITCH_KEYBOARD) canvas_->SetKeyboard(on);
  if (which == ENGINE_SWITCH_HIDE_CURSOR) {
    if (on)
      canvas_->setCursor(Qt::BlankCursor);
    else
      canvas_->unsetCursor();
  }
}

// An empty callback turns the step off, since RunCallback skips it.
void Engine::SetCallback(int which, FrameCallback callback) { callbacks_[which] = std::move(callback); }

// Zero or negative leaves a value as it was: SetPair(0, 30) changes only nominalFps_. The first
// value is the longest step AdvanceTime reports.
void Engine::SetPair(int first, int second) {
  if (first > 0) maxStepMs_ = first;
  if (second > 0) nominalFps_ = second;
}

void Engine::SetText(int which, std::u16string_view text) {
  if (which == ENGINE_TEXT_TITLE) {
    caption_ = std::u16string(text);
    if (window_) window_->setWindowTitle(ToQString(text));
  } else if (which == ENGINE_TEXT_LOG_FILE) {
    CGXLogManager::GetSingletonPtr()->SetLogFile(text);
  }
}

void Engine::SetWindowIcon(std::u16string_view iconFile) {
  if (!window_ && !canvas_) return;
  // The canvas's top-level window stands in when window_ is null.
  QWidget* target = window_ ? window_.data() : canvas_->window();
  if (iconFile.empty()) {
    target->setWindowIcon(QGuiApplication::windowIcon());
    return;
  }
  std::vector<std::uint8_t> bytes;
  QPixmap pixmap;
  // An icon that can't be read or decoded leaves the present one in place.
  if (ReadBytes(iconFile, bytes) && pixmap.loadFromData(bytes.data(), uint(bytes.size()))) {
    target->setWindowIcon(QIcon(pixmap));
  }
}

void Engine::SetWindowTitle(std::u16string_view title) {
  caption_ = std::u16string(title);
  if (window_) window_->setWindowTitle(ToQString(title));
}

// Takes an absolute clock reading, not a step. With the default limit of 100, going from 1000 to
// 1040 gives a delta of 40, and then to 1500 a delta of 100 rather than 460. time_ still becomes
// 1500, so the excess is dropped, not caught up later. A clock that runs backwards gives a delta
// of 0.
void Engine::AdvanceTime(float milliseconds) {
  float step = milliseconds - time_;
  if (step < 0.0f) step = 0.0f;
  if (step > float(maxStepMs_)) step = float(maxStepMs_);
  delta_ = step;
  time_ = milliseconds;
}

bool Engine::HandleWindowMessage(platform::WindowHandle, std::uint32_t message, platform::WParam wParam,
                                 platform::LParam lParam, std::intptr_t* result) {
  std::optional<EngineEvent> event = EventFromWindowsMessage(message, wParam, lParam);
  if (!event) return false;
  // This path bypasses the canvas and its keyboard flag, so the switch is checked here; false
  // tells the caller the message was not handled.
  if (event->kind == ENGINE_EVENT_KEY && !switches_[ENGINE_SWITCH_KEYBOARD]) return false;
  Deliver(*event);
  if (result) *result = 0;
  return true;
}

void Engine::Deliver(const EngineEvent& event) {
  if (event.kind == ENGINE_EVENT_MOUSE) {
    // Events the GUI raises go straight to the receiver, not back through Deliver, so the GUI
    // never handles its own output. A mouse event it takes is not passed on.
    bool taken = gui_.HandleMouse(event, [this](const EngineEvent& gui) {
      if (receiver_) receiver_->OnEvent(gui);
    });
    if (taken) return;
  }
  if (receiver_) receiver_->OnEvent(event);
}

// Must run before the link's memory goes away, or Release would write through a dangling pointer.
void Engine::ForgetLink(ScriptLink* link) {
  std::erase(links_, link);
  gui_.ForgetState(link->registry);
}

}  // namespace spritekern

IGXEngine* CreateEngineObject(int width, int height, int, IEventReceiver* receiver) {
  // Sides from 1 to 16384 are accepted; anything else gives null and leaves the current engine
  // unchanged.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* engine = new spritekern::Engine(width, height, receiver);
  // The newest engine takes over both globals; an earlier one lives on until its own Release.
  spritekern::g_current = engine;
  SetCurrentArchiveReader(engine);
  return engine;
}

IGXEngine* CurrentEngine() { return spritekern::g_current; }
