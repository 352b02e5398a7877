// The engine object behind IGXEngine.
#pragma once
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "canvas.h"
#include "frame_ops.h"
#include "gui.h"
#include "prepared_sprites.h"
#include "script/archive_reader.h"
#include "spritekern/engine.h"
#include "sprite.h"
#include "sprite_batch.h"
#include "texel_cache.h"
#include "text_cache.h"
#include "texture.h"

namespace spritekern {

class Engine;

// The engine as one Lua state sees it (a userdata of that state): cut off
// when the engine is released, forgotten by the engine when the state closes.
struct ScriptLink {
  Engine* engine = nullptr;
  const void* registry = nullptr;
};

class Engine final : public IGXEngine, public IArchiveReader {
 public:
  Engine(int width, int height, IEventReceiver* receiver);

  // IGXEngine, in interface order.
  void Release() override;
  bool AttachWindow(QWidget* window) override;
  void OpenPage(std::u16string_view address) override;
  void SetEventReceiver(IEventReceiver* receiver) override { receiver_ = receiver; }
  void RegisterScriptFunctions(lua_State* L) override;
  void SetSwitch(int which, bool on) override;
  void SetCallback(int which, FrameCallback callback) override;
  void SetPair(int first, int second) override;
  void SetText(int which, std::u16string_view text) override;
  void Notify(int what) override { lastNotify_ = what; }
  const std::uint8_t* LoadResource(std::u16string_view name, std::size_t* size) override;
  void FreeResource(const std::uint8_t* bytes) override;
  bool MountArchive(std::u16string_view path) override;
  bool ReadArchiveEntry(std::u16string_view name, const std::uint8_t** bytes, std::size_t* size) override;
  void TickStep2(int) override;
  void TickStep4() override;
  void TickStep1(int) override;
  void OnPrintScreen() override;
  std::unique_ptr<EngineImage> CaptureRect(const CGXRect& screenRect) override;
  bool SaveImage(const EngineImage& image, std::u16string_view name) override;
  ISprite* CreateSprite(std::u16string_view texture, float x, float y, float w, float h) override;
  void DrawSprite(ISprite* sprite, float x, float y, float rotation, float scale, float vscale) override;
  void SetWindowIcon(std::u16string_view iconFile) override;
  void SetWindowTitle(std::u16string_view title) override;
  void TickStep3() override;
  void AdvanceTime(float milliseconds) override;
  bool HandleWindowMessage(platform::WindowHandle window, std::uint32_t message, platform::WParam wParam,
                           platform::LParam lParam, std::intptr_t* result) override;

  // Pending sprites are drawn first; within a frame, the frame so far.
  const QImage& BackBuffer() const override { return const_cast<Engine*>(this)->CurrentPicture(); }
  const QImage& ShownFrame() const override { return shown_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  float Time() const override { return time_; }
  std::uint64_t FrameCount() const override { return frames_; }
  IEventReceiver* EventReceiver() const override { return receiver_; }
  void DrawText(std::u16string_view text, float x, float y, int pixelSize, std::uint32_t argb) override;
  void FillRect(const CGXRect& rect, std::uint32_t argb) override;
  void DrawRect(const CGXRect& rect, std::uint32_t argb) override;
  void DrawSprites(ISprite* sprite, const SpriteInstance* instances, std::size_t count) override;
  void DrawOverlay(const CGXRect& area, std::uint64_t content, std::function<void(QPainter&)> draw) override;
  void SetDrawingThreads(int threads) override;
  std::uint64_t PresentedCount() const override { return presented_; }
  std::uint64_t DrawingHelperWakeups() const override { return earlierWakeups_ + batch_->HelperWakeups(); }
  CGXRect LastPresentedBounds() const override;
  std::size_t ReloadChangedPictures() override;

  // IArchiveReader (script loading reads through the engine).
  bool ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) override;
  std::string SourceName(const std::string& name) override { return archives_.SourceName(name); }

  // Input from the canvas and from window messages: the GUI first, then the receiver.
  void Deliver(const EngineEvent& event);

  // The kept text pictures' bytes and their budget.
  std::size_t KeptTextBytes() const { return texts_.Bytes(); }
  std::size_t KeptTextBudget() const { return texts_.Budget(); }

  // For the script table.
  QPainter& Painter();
  GuiLayer& Gui() { return gui_; }
  TextureCache& Textures() { return textures_; }
  int AddScriptSprite(ISprite* sprite);
  ISprite* ScriptSprite(int id) const;
  // The sprite of a whole texture, made once per name.
  ISprite* ImageSprite(std::u16string_view file);
  float FrameDelta() const { return delta_; }
  int TextWidth(std::u16string_view text, int pixelSize);
  void AddLink(ScriptLink* link) { links_.push_back(link); }
  void ForgetLink(ScriptLink* link);

 private:
  ~Engine() override;
  void RunCallback(int which);
  void Present();
  // Shows the frame drawn into the back buffer as it went.
  void PresentWhole();
  // Draws again the part of the frame that differs from the last one and shows that part.
  void PresentChanges();
  void EndPainting();
  // Draws the queued sprites into the drawing target.
  void FlushSprites() const;
  // The drawing target as the sprite queue's target (while the queue is empty).
  void SetSpriteTarget();
  // The back buffer, or within a frame the frame's drawings so far.
  const QImage& CurrentPicture();

  // A drawing of the frame: kept in the frame's list while the frame is
  // recorded, else drawn at once.
  void Submit(FrameOp&& op);
  // A filled (or, with `outline`, outlined) rectangle as a painter drawing.
  void SubmitRect(const CGXRect& rect, std::uint32_t argb, bool outline);
  // Draws `op` into the target, limited to `rects` (all of it when null).
  void DrawOp(FrameOp& op, const std::vector<QRect>* rects, const QRegion* clip);
  // Draws the frame's list into `target`, limited to `rects` (all when null).
  void Compose(QImage& target, const std::vector<QRect>* rects);
  // The frame's list grew past its bounds: what it holds is drawn, the
  // rest of the frame is drawn as it comes.
  void StopRecording();
  void DrawSpriteIn(Sprite* sprite, std::uint32_t color, float x, float y, float rotation, float scale, float vscale);
  QRect Screen() const { return QRect(0, 0, width_, height_); }
  const QFont& FontOfSize(int pixelSize);
  bool ReadBytes(std::u16string_view name, std::vector<std::uint8_t>& out);

  int width_, height_;
  IEventReceiver* receiver_;
  // The back buffer may still have sprites queued in `batch_`; the const
  // accessors draw them first.
  mutable QImage back_;
  QImage shown_;
  QImage* target_ = &back_;  // what is being drawn into: the back buffer, or a picture of the frame so far
  QImage preview_;
  mutable std::unique_ptr<SpriteBatch> batch_;
  std::uint64_t earlierWakeups_ = 0;  // those of the batches SetDrawingThreads replaced
  TexelCache texelCache_;
  TextCache texts_;
  PreparedSprites prepared_;
  // The frame being recorded (between TickStep3 and TickStep4, when frames
  // are cleared and the blitter draws) and the last frame drawn.
  bool recording_ = false;
  bool fullRedraw_ = true;   // the back buffer no longer holds the last frame's list
  bool backBehind_ = false;  // the back buffer holds the frame before the one shown
  std::vector<FrameOp> ops_, lastOps_;
  std::size_t heldBytes_ = 0;
  std::uint64_t presented_ = 0;
  QRect lastPresented_;
  std::unique_ptr<QPainter> painter_;
  // The smooth-pixmap hint the painter has (or would have) at this point of
  // the frame: off at the start, then as the last turned or scaled sprite
  // left it. Unturned sprites are placed by rules that depend on it.
  bool smoothHint_ = false;
  QPointer<QWidget> window_;
  QPointer<Canvas> canvas_;
  CGXPArchiveSet archives_;
  TextureCache textures_;
  GuiLayer gui_;
  std::vector<std::unique_ptr<Sprite>> sprites_;
  std::vector<ISprite*> scriptSprites_;  // id - 1
  std::unordered_map<std::u16string, ISprite*> imageSprites_;
  std::map<const std::uint8_t*, std::unique_ptr<std::vector<std::uint8_t>>> diskResources_;
  std::map<int, FrameCallback> callbacks_;
  std::map<int, QFont> fonts_;
  std::vector<ScriptLink*> links_;
  std::u16string caption_;
  bool switches_[10] = {false, false, false, false, true, true, false, true, true, true};
  int maxStepMs_ = 100, nominalFps_ = 25;
  int lastNotify_ = 0;
  float time_ = 0.0f, delta_ = 0.0f;
  std::uint64_t frames_ = 0;
};

}  // namespace spritekern
