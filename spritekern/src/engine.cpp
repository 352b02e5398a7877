#include "engine_impl.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <fstream>

#include "input_map.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "spritekern/log_manager.h"
#include "resources/script_log.h"
#include "spritekern_paths.h"

namespace spritekern {

namespace {

Engine* g_current = nullptr;

// Tinted texels kept for turned and scaled sprites.
constexpr std::size_t kTexelCacheBytes = 16u << 20;

class EngineImageImpl final : public EngineImage {
 public:
  explicit EngineImageImpl(QImage image) : image_(std::move(image)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  const QImage& Image() const override { return image_; }

 private:
  QImage image_;
};

class ScriptLogSink final : public IScriptLog {
 public:
  void LogMessage(std::u16string_view text, int level) override {
    CGXLogManager::GetSingletonPtr()->LogMessage(text, LogMessageLevel(level));
  }
};

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

QRectF ToQRect(const CGXRect& r) { return QRectF(r.left, r.top, r.GetWidth(), r.GetHeight()); }

}  // namespace

Engine::Engine(int width, int height, IEventReceiver* receiver)
    : width_(width),
      height_(height),
      receiver_(receiver),
      back_(width, height, QImage::Format_ARGB32_Premultiplied),
      shown_(width, height, QImage::Format_ARGB32_Premultiplied),
      batch_(SpriteBatch::DefaultThreads()),
      texelCache_(kTexelCacheBytes),
      textures_([this](std::u16string_view name, std::vector<std::uint8_t>& out) { return ReadBytes(name, out); }) {
  back_.fill(Qt::black);
  shown_.fill(Qt::black);
  static ScriptLogSink sink;
  SetScriptLog(&sink);
}

Engine::~Engine() = default;

void Engine::Release() {
  EndPainting();
  for (ScriptLink* link : links_) link->engine = nullptr;
  links_.clear();
  gui_.Clear();
  delete canvas_.data();
  if (g_current == this) g_current = nullptr;
  if (CurrentArchiveReader() == this) SetCurrentArchiveReader(nullptr);
  delete this;
}

bool Engine::AttachWindow(QWidget* window) {
  if (!window) return false;
  delete canvas_.data();
  window_ = window;
  canvas_ = new Canvas(window, &shown_, [this](const EngineEvent& e) { Deliver(e); });
  canvas_->setGeometry(0, 0, width_, height_);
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
  switches_[which] = on;
  if (!canvas_) return;
  if (which == ENGINE_SWITCH_KEYBOARD) canvas_->SetKeyboard(on);
  if (which == ENGINE_SWITCH_HIDE_CURSOR) {
    if (on) canvas_->setCursor(Qt::BlankCursor);
    else canvas_->unsetCursor();
  }
}

void Engine::SetCallback(int which, FrameCallback callback) { callbacks_[which] = std::move(callback); }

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

bool Engine::ReadBytes(std::u16string_view name, std::vector<std::uint8_t>& out) {
  std::size_t size = 0;
  const std::uint8_t* bytes = LoadResource(name, &size);
  if (!bytes) return false;
  out.assign(bytes, bytes + size);
  FreeResource(bytes);
  return true;
}

const std::uint8_t* Engine::LoadResource(std::u16string_view name, std::size_t* size) {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (archives_.ReadArchiveEntry(name, data, length)) {
    if (size) *size = length;
    return data;
  }
  std::filesystem::path path = ResolveProgramPath(name);
  if (path.empty() || !platform::FileExists(path) || platform::IsDirectory(path)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto buffer = std::make_unique<std::vector<std::uint8_t>>(
      (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  // Keep a non-null pointer even for an empty file.
  if (buffer->empty()) buffer->reserve(1);
  const std::uint8_t* key = buffer->data();
  if (size) *size = buffer->size();
  diskResources_[key] = std::move(buffer);
  return key;
}

void Engine::FreeResource(const std::uint8_t* bytes) { diskResources_.erase(bytes); }

bool Engine::MountArchive(std::u16string_view path) { return archives_.Mount(path); }

bool Engine::ReadArchiveEntry(std::u16string_view name, const std::uint8_t** bytes, std::size_t* size) {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (!archives_.ReadArchiveEntry(name, data, length)) return false;
  if (bytes) *bytes = data;
  if (size) *size = length;
  return true;
}

bool Engine::ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) {
  return archives_.ReadArchiveEntry(name, data, size);
}

void Engine::RunCallback(int which) {
  auto it = callbacks_.find(which);
  if (it == callbacks_.end() || !it->second) return;
  // A copy: the callback may replace itself.
  FrameCallback callback = it->second;
  callback();
}

// Input arrives as Qt delivers it and time through AdvanceTime, so the start
// of a frame has nothing left to prepare.
void Engine::TickStep1(int) {}

void Engine::TickStep2(int) { RunCallback(ENGINE_CB_FRAME_UPDATE); }

void Engine::TickStep3() {
  if (switches_[ENGINE_SWITCH_CLEAR] && switches_[ENGINE_SWITCH_BLITTER]) {
    // Cleared with the sprites that follow: each band by the thread that draws it.
    SetSpriteTarget();
    SpriteJob::MakeFill(QRect(0, 0, width_, height_), 0xFF000000u, batch_.Next());
    batch_.Commit();
  } else if (switches_[ENGINE_SWITCH_CLEAR]) {
    QPainter& painter = Painter();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, width_, height_, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  RunCallback(ENGINE_CB_BEGIN_RENDER);
  // Without buttons the painter is not needed here, and queued sprites can wait.
  if (gui_.AnyVisible()) gui_.Draw(Painter(), FontOfSize(14));
}

void Engine::TickStep4() {
  RunCallback(ENGINE_CB_END_RENDER);
  if (switches_[ENGINE_SWITCH_STATS]) {
    std::u16string stats = u"frame " + platform::Utf8ToWide(std::to_string(frames_)) + u"  " +
                           platform::Utf8ToWide(std::to_string(nominalFps_)) + u" fps";
    DrawText(stats, 4.0f, 4.0f, 12, 0xFFFFFF00);
  }
  Present();
}

void Engine::EndPainting() {
  FlushSprites();
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
  smoothHint_ = false;
}

void Engine::FlushSprites() const { batch_.Flush(); }

void Engine::SetSpriteTarget() {
  if (!batch_.Empty()) return;
  batch_.SetTarget({reinterpret_cast<std::uint32_t*>(back_.bits()), long(back_.bytesPerLine() / 4), width_, height_});
}

QPainter& Engine::Painter() {
  FlushSprites();
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&back_);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
  }
  if (painter_->testRenderHint(QPainter::SmoothPixmapTransform) != smoothHint_) {
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, smoothHint_);
  }
  return *painter_;
}

void Engine::Present() {
  EndPainting();
  std::swap(back_, shown_);
  // Without clearing, the next frame draws over the one just shown.
  if (!switches_[ENGINE_SWITCH_CLEAR]) back_ = shown_.copy();
  ++frames_;
  if (canvas_) canvas_->update();
}

namespace {

// Encodes the picture as JPEG in memory and puts it in place through a
// temporary file and a rename, so a full disk leaves no empty picture
// under the final name; a failure is written to the log.
bool SaveJpeg(const QImage& image, const std::filesystem::path& file) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  bool ok = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG", 90);
  ok = ok && platform::ReplaceFileContents(file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (!ok) CGXLogManager::GetSingletonPtr()->LogMessageUtf8("screen shot not saved: " + file.string(), LML_NORMAL);
  return ok;
}

}  // namespace

void Engine::OnPrintScreen() {
  std::filesystem::path folder = ResolveProgramPath(u"screen");
  platform::CreateFolders(folder);
  QString name = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz") + ".jpg";
  SaveJpeg(shown_, folder / name.toStdString());
}

std::unique_ptr<EngineImage> Engine::CaptureRect(const CGXRect& screenRect) {
  QPoint origin = canvas_ ? canvas_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  int left = int(screenRect.left) - origin.x(), top = int(screenRect.top) - origin.y();
  int w = int(screenRect.right) - int(screenRect.left), h = int(screenRect.bottom) - int(screenRect.top);
  if (w <= 0 || h <= 0 || qint64(w) * h > qint64(1) << 28) return nullptr;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.drawImage(QPoint(0, 0), shown_, QRect(left, top, w, h));
  painter.end();
  return std::make_unique<EngineImageImpl>(std::move(image));
}

bool Engine::SaveImage(const EngineImage& image, std::u16string_view name) {
  if (name.empty()) return false;
  return SaveJpeg(image.Image(), platform::NativePath(name));
}

ISprite* Engine::CreateSprite(std::u16string_view texture, float x, float y, float w, float h) {
  sprites_.push_back(std::make_unique<Sprite>(textures_.Get(texture), x, y, w, h));
  return sprites_.back().get();
}

void Engine::DrawSprite(ISprite* sprite, float x, float y, float rotation, float scale, float vscale) {
  if (!sprite || !sprite->HasTexture()) return;
  auto* s = static_cast<Sprite*>(sprite);
  const std::uint32_t color = s->GetColor(0);
  if (vscale == 0.0f) vscale = scale;
  if ((color >> 24) == 0 || scale == 0.0f) return;
  const bool smooth = switches_[ENGINE_SWITCH_SMOOTH];
  const bool turnedOrScaled = !(rotation == 0.0f && scale == 1.0f && vscale == 1.0f);
  if (switches_[ENGINE_SWITCH_BLITTER]) {
    const Sprite::Texels& texels = s->TextureTexels();
    SpriteDrawing d;
    d.texels = texels.bits;
    d.texelStride = texels.stride;
    d.textureWidth = texels.width, d.textureHeight = texels.height;
    d.region = s->TextureRegion();
    d.argb = color;
    const CGXVector anchor = s->Anchor();
    d.anchorX = anchor.x, d.anchorY = anchor.y;
    d.x = x, d.y = y, d.rotation = rotation, d.hscale = scale, d.vscale = vscale;
    d.smooth = smooth;
    d.painterSmooth = smoothHint_;
    if (batch_.Full()) FlushSprites();
    SetSpriteTarget();
    SpriteJob& job = batch_.Next();
    bool skip = false;
    if (SpriteJob::Make(d, width_, height_, job, skip)) {
      if (turnedOrScaled) smoothHint_ = smooth;
      if (skip) return;
      // Tinted, turned or scaled: texels ready-made when the region comes often.
      if (job.kind != SpriteJob::kPlain || (color & 0x00FFFFFFu) != 0x00FFFFFFu) {
        const auto& ready = texelCache_.Find(texels.key, d.texels, d.texelStride, d.region, color);
        if (ready) {
          job.padded = ready->data();
          batch_.Pin(ready);
        }
      }
      batch_.Commit();
      return;
    }
  }
  s->Draw(Painter(), x, y, rotation, scale, vscale, smooth);
  if (turnedOrScaled) smoothHint_ = smooth;
}

void Engine::SetWindowIcon(std::u16string_view iconFile) {
  if (!window_ && !canvas_) return;
  QWidget* target = window_ ? window_.data() : canvas_->window();
  if (iconFile.empty()) {
    target->setWindowIcon(QGuiApplication::windowIcon());
    return;
  }
  std::vector<std::uint8_t> bytes;
  QPixmap pixmap;
  if (ReadBytes(iconFile, bytes) && pixmap.loadFromData(bytes.data(), uint(bytes.size()))) {
    target->setWindowIcon(QIcon(pixmap));
  }
}

void Engine::SetWindowTitle(std::u16string_view title) {
  caption_ = std::u16string(title);
  if (window_) window_->setWindowTitle(ToQString(title));
}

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
  if (event->kind == ENGINE_EVENT_KEY && !switches_[ENGINE_SWITCH_KEYBOARD]) return false;
  Deliver(*event);
  if (result) *result = 0;
  return true;
}

void Engine::Deliver(const EngineEvent& event) {
  if (event.kind == ENGINE_EVENT_MOUSE) {
    bool taken = gui_.HandleMouse(event, [this](const EngineEvent& gui) {
      if (receiver_) receiver_->OnEvent(gui);
    });
    if (taken) return;
  }
  if (receiver_) receiver_->OnEvent(event);
}

const QFont& Engine::FontOfSize(int pixelSize) {
  if (pixelSize < 1) pixelSize = 1;
  if (pixelSize > 512) pixelSize = 512;
  auto it = fonts_.find(pixelSize);
  if (it != fonts_.end()) return it->second;
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(pixelSize);
  return fonts_.emplace(pixelSize, font).first->second;
}

void Engine::DrawText(std::u16string_view text, float x, float y, int pixelSize, std::uint32_t argb) {
  if (text.empty() || (argb >> 24) == 0) return;
  QPainter& painter = Painter();
  const QFont& font = FontOfSize(pixelSize);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(argb));
  QFontMetricsF metrics(font);
  painter.drawText(QPointF(x, y + metrics.ascent()), ToQString(text));
}

int Engine::TextWidth(std::u16string_view text, int pixelSize) {
  QFontMetricsF metrics(FontOfSize(pixelSize));
  return int(std::ceil(metrics.horizontalAdvance(ToQString(text))));
}

void Engine::FillRect(const CGXRect& rect, std::uint32_t argb) {
  if ((argb >> 24) == 0) return;
  Painter().fillRect(ToQRect(rect), QColor::fromRgba(argb));
}

void Engine::DrawRect(const CGXRect& rect, std::uint32_t argb) {
  if ((argb >> 24) == 0) return;
  QPainter& painter = Painter();
  painter.setPen(QColor::fromRgba(argb));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(ToQRect(rect).adjusted(0, 0, -1, -1));
}

int Engine::AddScriptSprite(ISprite* sprite) {
  scriptSprites_.push_back(sprite);
  return int(scriptSprites_.size());
}

ISprite* Engine::ScriptSprite(int id) const {
  if (id < 1 || std::size_t(id) > scriptSprites_.size()) return nullptr;
  return scriptSprites_[std::size_t(id) - 1];
}

ISprite* Engine::ImageSprite(std::u16string_view file) {
  std::u16string key = FoldName(file);
  auto it = imageSprites_.find(key);
  if (it != imageSprites_.end()) return it->second;
  ISprite* sprite = CreateSprite(file, 0, 0, 0, 0);
  imageSprites_.emplace(std::move(key), sprite);
  return sprite;
}

void Engine::ForgetLink(ScriptLink* link) {
  std::erase(links_, link);
  gui_.ForgetState(link->registry);
}

}  // namespace spritekern

IGXEngine* CreateEngineObject(int width, int height, int, IEventReceiver* receiver) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* engine = new spritekern::Engine(width, height, receiver);
  spritekern::g_current = engine;
  SetCurrentArchiveReader(engine);
  return engine;
}

IGXEngine* CurrentEngine() { return spritekern::g_current; }
