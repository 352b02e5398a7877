// The engine object: a 2D drawing surface in a window (QPainter into a back
// buffer of the client size, shown once per frame), the mounted archives,
// resources, textures and sprites, input and the frame steps.
//
// All calls on the user-interface thread. The operations are listed in the
// order of the engine's interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include "platform/window_messages.h"
#include "spritekern/events.h"
#include "spritekern/values.h"

class QWidget;
class QImage;
class QPainter;
struct lua_State;

// A sprite: a region of a texture with a colour and an anchor. Owned by the
// engine that made it; valid until that engine is released.
class ISprite {
 public:
  virtual ~ISprite() = default;
  // The ARGB colour (0xAARRGGBB) the sprite is drawn with: RGB tints
  // (multiplies) the texture, alpha fades it. One colour per sprite; the
  // vertex number (0..3) is accepted for every call and means the same colour.
  virtual std::uint32_t GetColor(int vertex = 0) const = 0;
  // vertex -1 (all) or 0..3: the same single colour.
  virtual void SetColor(std::uint32_t argb, int vertex = -1) = 0;
  // The point of the region, in region pixels from its top-left corner,
  // that is placed at the draw position and that rotation and scale turn
  // about. (0, 0) at creation.
  virtual void SetAnchor(float x, float y) = 0;

  // Queries beyond the interface.
  virtual CGXVector Anchor() const = 0;
  virtual CGXRect Region() const = 0;
  // False when the texture is missing or could not be decoded; such a
  // sprite draws nothing.
  virtual bool HasTexture() const = 0;
};

// A picture taken with CaptureRect.
class EngineImage {
 public:
  virtual ~EngineImage() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual const QImage& Image() const = 0;
};

// Frame callbacks (SetCallback): 14 frame update, 15 begin render, 16 end render.
enum EngineCallbackId : int { ENGINE_CB_FRAME_UPDATE = 14, ENGINE_CB_BEGIN_RENDER = 15, ENGINE_CB_END_RENDER = 16 };
// Texts (SetText).
enum EngineTextId : int { ENGINE_TEXT_TITLE = 27, ENGINE_TEXT_LOG_FILE = 29 };
// Switches (SetSwitch); see spritekern/README.md.
enum EngineSwitchId : int {
  ENGINE_SWITCH_STATS = 3,        // frame statistics in the top-left corner
  ENGINE_SWITCH_CLEAR = 4,        // clear the back buffer to black each frame
  ENGINE_SWITCH_SMOOTH = 5,       // smooth filtering of rotated or scaled sprites
  ENGINE_SWITCH_HIDE_CURSOR = 6,  // hide the system mouse cursor over the window
  ENGINE_SWITCH_KEYBOARD = 7,     // report key events
  ENGINE_SWITCH_BLITTER = 8,      // sprites by the engine's own blitter, batched (on); by QPainter one at a time (off)
  ENGINE_SWITCH_PREPARED = 9,     // DrawSprites from prepared turned and scaled copies (on); each exactly (off)
};

// One picture of DrawSprites: where, turned and scaled how, in what colour.
struct SpriteInstance {
  float x, y, rotation, scale;
  std::uint32_t argb;
};
constexpr int ENGINE_NOTIFY_TIMERS = 18;

class IGXEngine {
 public:
  using FrameCallback = std::function<bool()>;

  // Destroys the engine, its sprites, textures, mounted archives and its
  // drawing surface. The object must not be used afterwards.
  virtual void Release() = 0;
  // Puts the engine's drawing surface into `window`, filling its client area.
  // True when ready to draw; false for no window.
  virtual bool AttachWindow(QWidget* window) = 0;
  // Opens a web page through the system's handler; an empty address opens nothing.
  virtual void OpenPage(std::u16string_view address) = 0;
  virtual void SetEventReceiver(IEventReceiver* receiver) = 0;
  // The engine's own script table (spritekern/README.md) into `L`.
  virtual void RegisterScriptFunctions(lua_State* L) = 0;
  virtual void SetSwitch(int which, bool on) = 0;
  virtual void SetCallback(int which, FrameCallback callback) = 0;
  // (maximum time step in ms that AdvanceTime accepts per frame, nominal frames per second)
  virtual void SetPair(int first, int second) = 0;
  virtual void SetText(int which, std::u16string_view text) = 0;
  virtual void Notify(int what) = 0;
  // Bytes of a resource: the mounted archives first (first mounted wins),
  // then the disk (relative names in the program folder). Null when neither
  // has it. Archive bytes stay the engine's; disk bytes stay allocated until
  // FreeResource. `size` may be null.
  virtual const std::uint8_t* LoadResource(std::u16string_view name, std::size_t* size) = 0;
  // Releases bytes from LoadResource; archive bytes and unknown pointers are ignored.
  virtual void FreeResource(const std::uint8_t* bytes) = 0;
  // Adds an archive to the search list (Windows-form path). False when it
  // does not open. Archives are searched in mount order: the first archive
  // mounted that holds a name serves it.
  virtual bool MountArchive(std::u16string_view path) = 0;
  // An entry of the mounted archives by name (case of ASCII letters ignored).
  // The bytes stay the engine's until it is released.
  virtual bool ReadArchiveEntry(std::u16string_view name, const std::uint8_t** bytes, std::size_t* size) = 0;
  // Frame update: runs callback 14.
  virtual void TickStep2(int reserved) = 0;
  // End of the frame: runs callback 16, then shows the back buffer.
  virtual void TickStep4() = 0;
  // Start of the frame: takes the time of the frame.
  virtual void TickStep1(int reserved) = 0;
  // Print-screen key released: saves the last shown frame as
  // "screen\\<date time>.jpg" under the program folder.
  virtual void OnPrintScreen() = 0;
  // A rectangle of the last shown frame, in screen coordinates (the
  // window's screen position is subtracted); the part outside the frame is
  // black. Null for an empty rectangle.
  virtual std::unique_ptr<EngineImage> CaptureRect(const CGXRect& screenRect) = 0;
  // Saves as JPEG (Windows-form name, folder must exist). False on failure.
  virtual bool SaveImage(const EngineImage& image, std::u16string_view name) = 0;
  // A sprite of region (x, y, w, h) of a texture (archives, then disk). A
  // missing or undecodable texture gives a sprite that draws nothing and
  // one log line; w or h of 0 or less takes the texture's size.
  virtual ISprite* CreateSprite(std::u16string_view texture, float x, float y, float w, float h) = 0;
  // Draws at (x, y) turned by `rotation` radians, scaled by `scale`
  // horizontally and `vscale` vertically (0: the same as `scale`).
  virtual void DrawSprite(ISprite* sprite, float x, float y, float rotation, float scale, float vscale) = 0;
  // Windows-form icon file (archives, then disk); empty: the program icon.
  virtual void SetWindowIcon(std::u16string_view iconFile) = 0;
  virtual void SetWindowTitle(std::u16string_view title) = 0;
  // Render: clears the back buffer, runs callback 15, draws the GUI elements.
  virtual void TickStep3() = 0;
  // Milliseconds since the window was created.
  virtual void AdvanceTime(float milliseconds) = 0;
  // Windows input messages (keys, mouse buttons, moves, wheel, leave) sent
  // to the main window become engine events; true when consumed.
  virtual bool HandleWindowMessage(platform::WindowHandle window, std::uint32_t message, platform::WParam wParam,
                                   platform::LParam lParam, std::intptr_t* result) = 0;

  // Beyond the interface: the back buffer (client size, ARGB32 premultiplied)
  // and the frame it last showed, for tests and captures.
  virtual const QImage& BackBuffer() const = 0;
  virtual const QImage& ShownFrame() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual float Time() const = 0;                // the last AdvanceTime
  virtual std::uint64_t FrameCount() const = 0;  // frames ended (TickStep4)
  // The event receiver (the one passed to CreateEngineObject until SetEventReceiver).
  virtual IEventReceiver* EventReceiver() const = 0;
  // Draws text (UTF-16) at (x, y), top-left of the line box, pixel size, ARGB.
  virtual void DrawText(std::u16string_view text, float x, float y, int pixelSize, std::uint32_t argb) = 0;
  virtual void FillRect(const CGXRect& rect, std::uint32_t argb) = 0;
  virtual void DrawRect(const CGXRect& rect, std::uint32_t argb) = 0;
  // Draws `count` pictures of one sprite, in order, each as DrawSprite with
  // its own colour would (the sprite's colour is not used). Many small
  // pictures a frame (particles): with switches 5, 8 and 9 on they come
  // from prepared turned and scaled copies, placed to the whole pixel, in
  // one pass over the screen.
  virtual void DrawSprites(ISprite* sprite, const SpriteInstance* instances, std::size_t count) = 0;
  // A drawing of the caller's own with QPainter, limited to `area`: part
  // of the frame like any other drawing. `content` names what it draws:
  // while the area and the number stay the same, the engine takes the
  // drawing as unchanged and need not call `draw` again.
  virtual void DrawOverlay(const CGXRect& area, std::uint64_t content, std::function<void(QPainter&)> draw) = 0;
  // The most threads that draw queued sprites, the caller's included (1..8;
  // the default: the processor count, at most 8, or GX_DRAW_THREADS). A
  // flush takes only as many as its pixels pay for.
  virtual void SetDrawingThreads(int threads) = 0;
  // Drawing helpers woken so far: a flush of queued sprites wakes one for
  // each share of pixels that pays for it, none for a light frame.
  virtual std::uint64_t DrawingHelperWakeups() const = 0;
  // Frames shown so far: a frame whose drawings are those of the last one
  // is neither drawn nor shown again.
  virtual std::uint64_t PresentedCount() const = 0;
  // The part of the screen the last shown frame drew again (all of it
  // after a full redraw).
  virtual CGXRect LastPresentedBounds() const = 0;
  // Development mode's reload: pictures whose files changed since they were
  // read are read again at their next use, and buttons showing one take
  // the new one. Sprites made before keep the old picture. The number of
  // pictures that changed.
  virtual std::size_t ReloadChangedPictures() = 0;

 protected:
  virtual ~IGXEngine() = default;
};

// Makes an engine with a back buffer of width x height (the client area).
// `mode` 1: windowed (the only mode). `receiver` gets input until
// SetEventReceiver names another. Null when the size is not positive.
IGXEngine* CreateEngineObject(int width, int height, int mode, IEventReceiver* receiver);

// The engine made last and not yet released (the list runner reads from its
// archives), or null.
IGXEngine* CurrentEngine();
