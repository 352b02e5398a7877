// The pixel work of the sprite blitter on premultiplied ARGB32: SourceOver
// with a constant alpha, tinting, bilinear fetching. The arithmetic is
// QPainter's raster engine's, down to the rounding, so the blitter's pixels
// match the painter's. The loops work eight pixels at a time; on x86-64 with
// GCC they are built twice, for AVX2 and for the baseline, and the
// processor's kind picks one when the program starts.
#pragma once
#include <cstdint>

namespace spritekern::pixels {

// Blends `n` pixels of `s` over `d` with a constant alpha (255: none).
void BlendSpan(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha);

// Blends a w x h picture (`s`, `sstride` pixels a row) over `d` (`dstride`
// a row), tinted by `rgb` (0xFFFFFF: none) and faded by `alpha`. `whole`:
// every row may be blended in whole eights, as the picture is clear for
// seven pixels past each row and the target's rows go on that far.
void BlendPicture(std::uint32_t* d, long dstride, const std::uint32_t* s, long sstride, int w, int h, std::uint32_t rgb,
                  std::uint32_t alpha, bool whole);

// Sets `n` pixels to `argb`.
void Fill(std::uint32_t* d, int n, std::uint32_t argb);

// Multiplies texels by an RGB colour: channel * tint / 255, rounded down.
void TintTexels(const std::uint32_t* from, std::uint32_t* to, int count, std::uint32_t rgb);

// Texels a transformed sprite samples, image columns [x0, x1] and rows
// [y0, y1]; `bits` is texel (x0, y0). Beyond the source rectangle the
// window repeats its edge texels one texel further, so a 2 x 2 sample
// never needs holding inside the rectangle: its result is the same.
struct TexelWindow {
  const std::uint32_t* bits;
  long stride;
  int x0, y0, x1, y1;
};

// Rows of a turned or scaled sprite.
struct TransformedRows {
  TexelWindow texels;
  int left, right;          // the columns the sprite may touch, [left, right]
  int clipLeft, clipRight;  // the columns drawn, inside [left, right]
  int l1, l2, t1, t2;       // the source rectangle, image columns [l1, l2], rows [t1, t2]
  // Screen to image: u = m11 x + m21 y + dx, v = m12 x + m22 y + dy.
  double m11, m12, m21, m22, dx, dy;
  bool turned;  // covers the pixels whose centre maps into the source rectangle; else all of [left, right]
  bool coarse;  // QPainter's turned fetcher (1/16 weights inside), else 1/256 weights throughout
  std::uint32_t alpha;
};

// Draws rows [rowBegin, rowEnd) of `rows` into a buffer of `width` pixels
// a row, `stride` from one row to the next.
void DrawTransformedRows(const TransformedRows& rows, std::uint32_t* target, long stride, int width, int rowBegin,
                         int rowEnd);

}  // namespace spritekern::pixels
