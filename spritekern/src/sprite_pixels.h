// The pixel work of the sprite blitter on premultiplied ARGB32: SourceOver
// with a constant alpha, tinting, bilinear fetching. The arithmetic is
// QPainter's raster engine's, down to the rounding, so the blitter's pixels
// match the painter's. The loops work eight pixels at a time; on x86-64 they
// are built twice, for AVX2 and for the baseline, and the processor picks.
#pragma once
#include <cstdint>

namespace spritekern::pixels {

// Blends `n` pixels of `s` over `d` with a constant alpha (255: none).
void BlendSpan(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha);

// Multiplies texels by an RGB colour: channel * tint / 255, rounded down.
void TintTexels(const std::uint32_t* from, std::uint32_t* to, int count, std::uint32_t rgb);

// The texels a transformed sprite reads: rectangle [x1, x2] x [y1, y2] of an image.
struct Texels {
  const std::uint32_t* bits;
  long stride;  // pixels from one row to the next
  int x1, x2, y1, y2;
  const std::uint32_t* Row(int y) const { return bits + y * stride; }
};

// `n` bilinear pixels from 16.16 texel positions (fx, fy) stepping by
// (fdx, fdy), texels held inside the rectangle at its edges. Fine: weights
// of 1/256. Coarse: as QPainter fetches turned images, the inner part eight
// pixels at a time with rounded weights of 1/16, the rest with 1/256.
void FetchFine(const Texels& t, std::uint32_t* out, int n, int fx, int fy, int fdx, int fdy);
void FetchCoarse(const Texels& t, std::uint32_t* out, int n, int fx, int fy, int fdx, int fdy);

}  // namespace spritekern::pixels
