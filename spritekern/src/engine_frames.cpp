// The frame from its update to its drawings: the steps of a tick, the
// frame's list of drawings while it is recorded, and drawing them into the
// back buffer or a picture of the frame so far.
#include <algorithm>

#include "engine_geometry.h"
#include "engine_impl.h"
#include "platform/codepage.h"

namespace spritekern {

namespace {

// A frame's list is kept up to this many drawings and bytes they hold;
// a larger frame is drawn as it comes and shown whole.
constexpr std::size_t kMaxFrameOps = 16384;
constexpr std::size_t kMaxFrameBytes = 64u << 20;

}  // namespace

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

void Engine::SetDrawingThreads(int threads) {
  EndPainting();
  earlierWakeups_ += batch_->HelperWakeups();
  batch_ = std::make_unique<SpriteBatch>(std::clamp(threads, 1, 8));
}

}  // namespace spritekern
