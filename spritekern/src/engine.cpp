#include "engine_impl.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>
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

// Tinted texels kept for turned and scaled sprites; pictures of texts;
// prepared turned and scaled copies.
constexpr std::size_t kTexelCacheBytes = 16u << 20;
constexpr std::size_t kTextCacheBytes = 8u << 20;
constexpr std::size_t kPreparedBytes = 16u << 20;
// A frame's list is kept up to this many drawings and bytes they hold;
// a larger frame is drawn as it comes and shown whole.
constexpr std::size_t kMaxFrameOps = 16384;
constexpr std::size_t kMaxFrameBytes = 64u << 20;
// Past this share of the screen a frame is drawn whole.
constexpr long long kWholeTenths = 6;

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

// The whole pixels of `area` inside a width x height screen (none for values out of range).
QRect OnScreen(const QRectF& area, int width, int height) {
  const double l = std::max(area.left(), 0.0), t = std::max(area.top(), 0.0);
  const double r = std::min(area.right(), double(width)), b = std::min(area.bottom(), double(height));
  if (!(l < r && t < b)) return QRect();
  return QRectF(QPointF(l, t), QPointF(r, b)).toAlignedRect();
}

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

int RoundHalfAway(double v) { return v >= 0.0 ? int(v + 0.5) : int(v - 0.5); }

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
  static ScriptLogSink sink;
  SetScriptLog(&sink);
}

Engine::~Engine() = default;

void Engine::Release() {
  EndPainting();
  ops_.clear();
  lastOps_.clear();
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
  auto buffer = std::make_unique<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                            std::istreambuf_iterator<char>());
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
  EndPainting();  // drawings before the frame are done; the smooth hint starts off
  prepared_.NextFrame();
  ops_.clear();
  heldBytes_ = 0;
  if (switches_[ENGINE_SWITCH_CLEAR] && switches_[ENGINE_SWITCH_BLITTER]) {
    // The frame is recorded; TickStep4 draws what differs from the last one.
    recording_ = true;
    FrameOp clear;
    clear.key.kind = DrawKey::kClear;
    clear.key.argb = 0xFF000000u;
    clear.bounds = Screen();
    SpriteJob::MakeFill(Screen(), 0xFF000000u, clear.job);
    Submit(std::move(clear));
  } else {
    recording_ = false;
    fullRedraw_ = true;
    if (switches_[ENGINE_SWITCH_CLEAR]) {
      QPainter& painter = Painter();
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(0, 0, width_, height_, Qt::black);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  RunCallback(ENGINE_CB_BEGIN_RENDER);
  const QFont* font = &FontOfSize(14);
  for (ButtonLook& look : gui_.Looks()) {
    FrameOp op;
    op.key.kind = DrawKey::kButton;
    op.key.x = float(look.target.x()), op.key.y = float(look.target.y());
    op.key.w = float(look.target.width()), op.key.h = float(look.target.height());
    op.key.anchorX = float(look.source.x()), op.key.anchorY = float(look.source.height());
    op.key.image = look.strip ? look.strip->image.cacheKey() : 0;
    op.key.a = look.state;
    op.key.b = look.enabled;
    op.text = look.caption;
    op.bounds = OnScreen(look.target, width_, height_).adjusted(-1, -1, 1, 1);
    op.painter = true;
    op.painterHint = smoothHint_;
    op.paint = [look = std::move(look), font](QPainter& painter) { DrawButton(painter, *font, look); };
    Submit(std::move(op));
  }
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

void Engine::FlushSprites() const { batch_->Flush(); }

void Engine::SetSpriteTarget() {
  if (!batch_->Empty()) return;
  batch_->SetTarget(
      {reinterpret_cast<std::uint32_t*>(target_->bits()), long(target_->bytesPerLine() / 4), width_, height_});
}

QPainter& Engine::Painter() {
  FlushSprites();
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(target_);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
  }
  if (painter_->testRenderHint(QPainter::SmoothPixmapTransform) != smoothHint_) {
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, smoothHint_);
  }
  return *painter_;
}

const QImage& Engine::CurrentPicture() {
  if (!recording_) {
    FlushSprites();
    return back_;
  }
  if (preview_.size() != back_.size()) preview_ = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
  Compose(preview_, nullptr);
  return preview_;
}

void Engine::Submit(FrameOp&& op) {
  op.bounds &= Screen();
  if (op.bounds.isEmpty()) return;
  if (recording_) {
    heldBytes_ += sizeof(FrameOp) + op.HeldBytes();
    ops_.push_back(std::move(op));
    if (ops_.size() >= kMaxFrameOps || heldBytes_ > kMaxFrameBytes) StopRecording();
    return;
  }
  fullRedraw_ = true;  // the back buffer changes outside the list
  DrawOp(op, nullptr, nullptr);
  // The queued job reads what the drawing holds.
  if (!op.items.empty() || op.picture) FlushSprites();
}

void Engine::DrawOp(FrameOp& op, const std::vector<QRect>* rects, const QRegion* clip) {
  if (rects && std::none_of(rects->begin(), rects->end(), [&](const QRect& r) { return r.intersects(op.bounds); }))
    return;
  if (op.painter) {
    QPainter& painter = Painter();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, op.painterHint);
    if (clip)
      painter.setClipRegion(*clip);
    else if (painter.hasClipping())
      painter.setClipping(false);
    op.paint(painter);
    return;
  }
  if (!op.items.empty()) {
    op.job.items = op.items.data();
    op.job.itemCount = int(op.items.size());
  }
  std::shared_ptr<const std::vector<std::uint32_t>> ready;
  op.job.padded = nullptr;
  if (op.wantsTexels) {
    ready = texelCache_.Find(op.texelKey, op.texels, op.texelStride, op.region, op.key.argb);
    if (ready) op.job.padded = ready->data();
  }
  const std::size_t parts = rects ? rects->size() : 1;
  for (std::size_t i = 0; i < parts; ++i) {
    if (rects && !(*rects)[i].intersects(op.bounds)) continue;
    if (batch_->Full()) FlushSprites();
    SetSpriteTarget();
    SpriteJob& job = batch_->Next();
    job = op.job;
    if (rects && !job.ClipTo((*rects)[i])) continue;
    if (ready) batch_->Pin(ready);
    batch_->Commit();
  }
}

void Engine::Compose(QImage& target, const std::vector<QRect>* rects) {
  const bool hint = smoothHint_;  // the frame being recorded goes on with it
  EndPainting();
  target_ = &target;
  QRegion clip;
  if (rects) {
    for (const QRect& r : *rects) clip += r;
  }
  for (FrameOp& op : ops_) DrawOp(op, rects, rects ? &clip : nullptr);
  EndPainting();
  target_ = &back_;
  smoothHint_ = hint;
}

void Engine::StopRecording() {
  Compose(back_, nullptr);
  recording_ = false;
  fullRedraw_ = true;
  ops_.clear();
  lastOps_.clear();
  heldBytes_ = 0;
}

void Engine::Present() {
  ++frames_;
  if (recording_) {
    recording_ = false;
    PresentChanges();
  } else {
    PresentWhole();
  }
}

void Engine::PresentWhole() {
  EndPainting();
  std::swap(back_, shown_);
  // Without clearing, the next frame draws over the one just shown.
  if (!switches_[ENGINE_SWITCH_CLEAR]) back_ = shown_.copy();
  fullRedraw_ = true;
  backBehind_ = false;
  ops_.clear();
  lastOps_.clear();
  ++presented_;
  lastPresented_ = Screen();
  if (canvas_) canvas_->update();
}

void Engine::PresentChanges() {
  Damage damage(width_, height_);
  if (fullRedraw_)
    damage.AddAll();
  else
    AddDifferences(lastOps_, ops_, damage);
  if (!damage.Empty()) {
    const bool whole = damage.Area() * 10 > (long long)width_ * height_ * kWholeTenths;
    const std::vector<QRect> rects = whole ? std::vector<QRect>{Screen()} : damage.Rects();
    // After a whole frame the back buffer holds the one before it; a frame
    // drawn in part is drawn over the one shown.
    if (!whole && backBehind_) {
      std::memcpy(back_.bits(), shown_.constBits(), std::size_t(back_.sizeInBytes()));
      backBehind_ = false;
    }
    Compose(back_, whole ? nullptr : &rects);
    QRegion shown;
    if (whole) {
      std::swap(back_, shown_);
      backBehind_ = true;
      shown = Screen();
    } else {
      const long stride = back_.bytesPerLine();
      const std::uint8_t* from = back_.constBits();
      std::uint8_t* to = shown_.bits();
      for (const QRect& r : rects) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
          std::memcpy(to + y * stride + r.left() * 4, from + y * stride + r.left() * 4, std::size_t(r.width()) * 4);
        }
        shown += r;
      }
    }
    ++presented_;
    lastPresented_ = shown.boundingRect();
    if (canvas_) canvas_->update(shown);
  }
  fullRedraw_ = false;
  std::swap(lastOps_, ops_);
  ops_.clear();
  heldBytes_ = 0;
}

CGXRect Engine::LastPresentedBounds() const {
  return CGXRect(float(lastPresented_.left()), float(lastPresented_.top()), float(lastPresented_.right() + 1),
                 float(lastPresented_.bottom() + 1));
}

void Engine::SetDrawingThreads(int threads) {
  EndPainting();
  batch_ = std::make_unique<SpriteBatch>(std::clamp(threads, 1, 8));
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
  DrawSpriteIn(s, s->GetColor(0), x, y, rotation, scale, vscale);
}

void Engine::DrawSpriteIn(Sprite* s, std::uint32_t color, float x, float y, float rotation, float scale, float vscale) {
  if (vscale == 0.0f) vscale = scale;
  if ((color >> 24) == 0 || scale == 0.0f) return;
  const bool smooth = switches_[ENGINE_SWITCH_SMOOTH];
  const bool turnedOrScaled = !(rotation == 0.0f && scale == 1.0f && vscale == 1.0f);
  const Sprite::Texels& texels = s->TextureTexels();
  const CGXVector anchor = s->Anchor();
  FrameOp op;
  DrawKey& key = op.key;
  key.kind = DrawKey::kSprite;
  key.argb = color;
  key.image = texels.key;
  key.a = s->TextureRegion().x(), key.b = s->TextureRegion().y();
  key.c = s->TextureRegion().width(), key.d = s->TextureRegion().height();
  key.x = x, key.y = y, key.rotation = rotation, key.hscale = scale, key.vscale = vscale;
  key.anchorX = anchor.x, key.anchorY = anchor.y;
  key.flags = (smooth ? 1u : 0u) | (smoothHint_ ? 2u : 0u);
  if (switches_[ENGINE_SWITCH_BLITTER]) {
    SpriteDrawing d;
    d.texels = texels.bits;
    d.texelStride = texels.stride;
    d.textureWidth = texels.width, d.textureHeight = texels.height;
    d.region = s->TextureRegion();
    d.argb = color;
    d.anchorX = anchor.x, d.anchorY = anchor.y;
    d.x = x, d.y = y, d.rotation = rotation, d.hscale = scale, d.vscale = vscale;
    d.smooth = smooth;
    d.painterSmooth = smoothHint_;
    bool skip = false;
    if (SpriteJob::Make(d, width_, height_, op.job, skip)) {
      if (turnedOrScaled) smoothHint_ = smooth;
      if (skip) return;
      op.bounds = op.job.bounds;
      // Tinted, turned or scaled: texels ready-made when the region comes often.
      op.wantsTexels = op.job.kind != SpriteJob::kPlain || (color & 0x00FFFFFFu) != 0x00FFFFFFu;
      op.texelKey = texels.key;
      op.texels = d.texels;
      op.texelStride = d.texelStride;
      op.region = d.region;
      Submit(std::move(op));
      return;
    }
  }
  key.kind = DrawKey::kPainterSprite;
  op.painter = true;
  op.painterHint = smoothHint_;
  op.bounds = s->DrawBounds(x, y, rotation, scale, vscale);
  op.paint = [s, x, y, rotation, scale, vscale, smooth, color](QPainter& painter) {
    s->Draw(painter, x, y, rotation, scale, vscale, smooth, color);
  };
  if (turnedOrScaled) smoothHint_ = smooth;
  Submit(std::move(op));
}

void Engine::DrawSprites(ISprite* sprite, const SpriteInstance* instances, std::size_t count) {
  if (!sprite || !sprite->HasTexture() || !instances) return;
  auto* s = static_cast<Sprite*>(sprite);
  if (!switches_[ENGINE_SWITCH_BLITTER] || !switches_[ENGINE_SWITCH_SMOOTH] || !switches_[ENGINE_SWITCH_PREPARED]) {
    for (std::size_t i = 0; i < count; ++i) {
      const SpriteInstance& one = instances[i];
      DrawSpriteIn(s, one.argb, one.x, one.y, one.rotation, one.scale, 0.0f);
    }
    return;
  }
  const Sprite::Texels& texels = s->TextureTexels();
  const CGXVector anchor = s->Anchor();
  const PreparedSource source{texels.bits, texels.stride,      texels.width, texels.height,
                              texels.key,  s->TextureRegion(), anchor.x,     anchor.y};
  FrameOp op;
  QRect bounds;
  // The pictures so far go as one drawing.
  auto finish = [&] {
    if (op.items.empty()) return;
    op.key.kind = DrawKey::kBatch;
    op.key.image = texels.key;
    op.key.a = int(op.items.size());
    op.bounds = bounds;
    SpriteJob::MakeBatch(op.items.data(), int(op.items.size()), bounds, op.job);
    Submit(std::move(op));
    op = FrameOp();
    bounds = QRect();
  };
  for (std::size_t i = 0; i < count; ++i) {
    const SpriteInstance& one = instances[i];
    const int alpha = BlendAlpha(one.argb >> 24);
    if (alpha == 0 || one.scale == 0.0f) continue;
    const PreparedCopy* copy = nullptr;
    if (Finite(one.x, one.y) && std::abs(one.x) < 1e6f && std::abs(one.y) < 1e6f) {
      copy = prepared_.Get(source, one.rotation, one.scale);
    }
    if (!copy) {  // drawn exactly, in its place in the order
      finish();
      DrawSpriteIn(s, one.argb, one.x, one.y, one.rotation, one.scale, 0.0f);
      continue;
    }
    if (one.rotation != 0.0f || one.scale != 1.0f) smoothHint_ = true;
    if (copy->width == 0) continue;
    const BatchItem item{copy->texels.data(),
                         copy->width,
                         copy->height,
                         copy->stride,
                         RoundHalfAway(double(one.x) - copy->originX),
                         RoundHalfAway(double(one.y) - copy->originY),
                         one.argb & 0x00FFFFFFu,
                         std::uint32_t(alpha)};
    const QRect area = QRect(item.x, item.y, item.width, item.height) & Screen();
    if (area.isEmpty()) continue;
    bounds |= area;
    op.items.push_back(item);
  }
  finish();
}

void Engine::DrawOverlay(const CGXRect& area, std::uint64_t content, std::function<void(QPainter&)> draw) {
  if (!draw) return;
  const QRectF rect = ToQRect(area);
  FrameOp op;
  op.key.kind = DrawKey::kCustom;
  op.key.image = std::int64_t(content);
  op.key.x = area.left, op.key.y = area.top, op.key.w = area.right, op.key.h = area.bottom;
  op.bounds = OnScreen(rect, width_, height_);
  op.painter = true;
  op.painterHint = smoothHint_;
  op.paint = [rect, draw = std::move(draw)](QPainter& painter) {
    painter.save();
    painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    draw(painter);
    painter.restore();
  };
  Submit(std::move(op));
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
  if (text.empty() || (argb >> 24) == 0 || !Finite(x, y) || std::abs(x) > 1e7f || std::abs(y) > 1e7f) return;
  pixelSize = std::clamp(pixelSize, 1, 512);
  const QFont& font = FontOfSize(pixelSize);
  if (switches_[ENGINE_SWITCH_BLITTER]) {
    // A kept picture of the text, blended as an unturned sprite.
    if (std::shared_ptr<const TextPicture> picture = texts_.Get(text, font, pixelSize, argb, x, y)) {
      if (picture->image.isNull()) return;  // nothing but spaces
      FrameOp op;
      const int left = int(std::floor(x)) + picture->dx, top = int(std::floor(y)) + picture->dy;
      SpriteDrawing d;
      d.texels = reinterpret_cast<const std::uint32_t*>(picture->image.constBits());
      d.texelStride = long(picture->image.bytesPerLine() / 4);
      d.textureWidth = picture->image.width(), d.textureHeight = picture->image.height();
      d.region = picture->image.rect();
      d.x = float(left), d.y = float(top);
      d.painterSmooth = smoothHint_;
      bool skip = false;
      if (SpriteJob::Make(d, width_, height_, op.job, skip)) {
        if (skip) return;
        op.key.kind = DrawKey::kText;
        op.key.image = std::int64_t(reinterpret_cast<std::uintptr_t>(picture.get()));
        op.key.a = left, op.key.b = top;
        op.key.flags = smoothHint_ ? 2u : 0u;
        op.bounds = op.job.bounds;
        op.picture = std::move(picture);
        Submit(std::move(op));
        return;
      }
    }
  }
  // Drawn by QPainter: the blitter is off, or the text is too large to keep.
  const QString qtext = ToQString(text);
  const QFontMetricsF metrics(font);
  const double pad = pixelSize / 2 + 2;
  FrameOp op;
  op.key.kind = DrawKey::kPainterText;
  op.key.argb = argb;
  op.key.x = x, op.key.y = y;
  op.key.a = pixelSize;
  op.text = std::u16string(text);
  op.bounds = OnScreen(QRectF(x - pad, y - pad, metrics.horizontalAdvance(qtext) + 2 * pad, metrics.height() + 2 * pad),
                       width_, height_);
  op.painter = true;
  op.painterHint = smoothHint_;
  const QPointF at(x, y + metrics.ascent());
  op.paint = [&font, qtext, at, argb](QPainter& painter) {
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(argb));
    painter.drawText(at, qtext);
  };
  Submit(std::move(op));
}

int Engine::TextWidth(std::u16string_view text, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 512);
  return texts_.Width(text, FontOfSize(pixelSize), pixelSize);
}

void Engine::SubmitRect(const CGXRect& rect, std::uint32_t argb, bool outline) {
  if ((argb >> 24) == 0) return;  // fully transparent: nothing to draw
  const QRectF area = ToQRect(rect);
  FrameOp op;
  op.key.kind = outline ? DrawKey::kOutline : DrawKey::kFill;
  op.key.argb = argb;
  op.key.x = rect.left, op.key.y = rect.top, op.key.w = rect.right, op.key.h = rect.bottom;
  op.bounds = OnScreen(area, width_, height_).adjusted(-1, -1, 1, 1);
  op.painter = true;
  op.painterHint = smoothHint_;
  op.paint = [area, colour = QColor::fromRgba(argb), outline](QPainter& painter) {
    if (!outline) return painter.fillRect(area, colour);
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
  };
  Submit(std::move(op));
}

void Engine::FillRect(const CGXRect& rect, std::uint32_t argb) { SubmitRect(rect, argb, false); }

void Engine::DrawRect(const CGXRect& rect, std::uint32_t argb) { SubmitRect(rect, argb, true); }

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
