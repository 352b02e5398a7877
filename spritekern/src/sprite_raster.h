// The engine's own sprite drawing: a texture region blended over a
// premultiplied ARGB32 buffer with a tint, a constant alpha, and a turn or a
// scale about the anchor. It follows QPainter's raster engine (the painter
// the engine uses for everything else) rule for rule: where the region lands,
// the rounding of fractional positions, the tint, the opacity, SourceOver,
// bilinear filtering clamped to the region. Unturned sprites come out
// pixel for pixel as QPainter draws them; turned and scaled ones cover the
// same pixels (but for centres within 1/64 pixel of an edge) with colours
// within a few levels, as QPainter's own filtering differs by code path.
//
// A job is resolved once (SpriteJob::Make) and can then be drawn band by
// band (rows [rowBegin, rowEnd)), so bands can be drawn at the same time.
#pragma once
#include <QRect>
#include <cstdint>
#include <vector>

namespace spritekern {

struct RasterTarget {
  std::uint32_t* bits = nullptr;
  long stride = 0;  // pixels from one row to the next
  int width = 0, height = 0;
};

// A sprite drawing as the engine was asked for it.
struct SpriteDrawing {
  const std::uint32_t* texels = nullptr;  // premultiplied ARGB32
  long texelStride = 0;                   // pixels from one row to the next
  int textureWidth = 0, textureHeight = 0;
  QRect region;  // inside the texture, not empty
  std::uint32_t argb = 0xFFFFFFFFu;
  float anchorX = 0.0f, anchorY = 0.0f;
  float x = 0.0f, y = 0.0f, rotation = 0.0f, hscale = 1.0f, vscale = 1.0f;  // vscale already resolved
  bool smooth = true;                                                       // filtering of turned or scaled sprites
  bool painterSmooth = false;  // the smooth hint QPainter would have at this point
};

// One picture of a batch (kBatch): ready-made texels (premultiplied, a
// prepared turned or scaled copy) put at a whole pixel, tinted and faded.
struct BatchItem {
  const std::uint32_t* texels;
  int width, height;
  int stride;           // at least width + 8, the pixels past width clear
  int x, y;             // target position of texel (0, 0)
  std::uint32_t tint;   // RGB; 0xFFFFFF for none
  std::uint32_t alpha;  // constant alpha of the blend, 1..255
  bool operator==(const BatchItem&) const = default;
};

// The constant alpha of a blend for a colour's alpha byte, as QPainter
// keeps an opacity (1/256, rounded down) and blends (1/255).
int BlendAlpha(std::uint32_t alphaByte);

struct SpriteJob {
  enum Kind : std::uint8_t { kPlain, kScaled, kTurned, kFill, kBatch };

  // Null kind (false) when this drawing is left to QPainter: turned or
  // scaled without smoothing, a one-texel region, values out of range.
  // `skip` is set when the drawing puts nothing on the target.
  static bool Make(const SpriteDrawing& drawing, int targetWidth, int targetHeight, SpriteJob& job, bool& skip);
  // Sets every pixel of `area` (inside the target) to `argb`, as a
  // CompositionMode_Source fill does: the frame's clearing.
  static void MakeFill(const QRect& area, std::uint32_t argb, SpriteJob& job);
  // Pictures drawn one after the other in one pass over the bands; the
  // items stay the caller's until the job is drawn.
  static void MakeBatch(const BatchItem* items, int count, const QRect& bounds, SpriteJob& job);

  // Limits the job to the target pixels of `area`; the pixels inside come
  // out as when the job is drawn whole. False when nothing is left.
  bool ClipTo(const QRect& area) {
    clip &= area;
    return !clip.isEmpty();
  }

  // Draws the rows [rowBegin, rowEnd) of the job. `scratch` holds the
  // (tinted) texels of one job at a time.
  void Draw(const RasterTarget& target, int rowBegin, int rowEnd, std::vector<std::uint32_t>& scratch) const;

  // The texels as QPainter sees them: the whole texture, or the region alone
  // when tinted (a tinted copy of the region).
  const std::uint32_t* texels;
  long texelStride;
  int imageWidth, imageHeight;
  QRect source;  // in that image
  QRect regionInTexture;
  std::uint32_t tint;  // RGB; 0xFFFFFF for none
  int alpha;           // constant alpha of the blend, 0..255
  Kind kind;
  bool painterSmooth;
  double left, top;  // kPlain: where the image's source rectangle goes, unrounded
  // kScaled, kTurned: screen to image coordinates, u = m11 x + m21 y + dx,
  // v = m12 x + m22 y + dy (already nudged as QPainter does).
  double m11, m12, m21, m22, dx, dy;
  QRect bounds;                      // the target pixels the job may touch
  QRect clip;                        // the part of `bounds` drawn (all of it unless clipped)
  const BatchItem* items = nullptr;  // kBatch
  int itemCount = 0;
  // The source rectangle's (tinted) texels with their edges repeated
  // (TexelCache); null to take them from the texture while drawing. An
  // untinted kPlain job reads the texture itself.
  const std::uint32_t* padded = nullptr;

 private:
  // The image's row `y` (before any tint).
  const std::uint32_t* ImageRow(int y) const;
  // Texels as the image has them after the tint.
  void CopyTexels(const std::uint32_t* from, std::uint32_t* to, int count) const;
  void PlainOffsets(int& xoff, int& yoff) const;
  // The texels of the image that rows [rowBegin, rowEnd) of a turned or
  // scaled sprite can read (before clipping to the image).
  QRect TexelReach(int rowBegin, int rowEnd) const;
  void DrawPlain(const RasterTarget& target, int rowBegin, int rowEnd, std::vector<std::uint32_t>& scratch) const;
  void DrawTransformed(const RasterTarget& target, int rowBegin, int rowEnd, std::vector<std::uint32_t>& scratch) const;
  void DrawBatch(const RasterTarget& target, int rowBegin, int rowEnd) const;
};

}  // namespace spritekern
