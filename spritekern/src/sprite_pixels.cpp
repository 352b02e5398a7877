#include "sprite_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The loops use the compiler's vector types (GCC and Clang): eight pixels,
// or sixteen 16-bit channels, per value. A pixel is split into its
// alpha-green and red-blue channel pairs, one channel in each 16-bit lane,
// so that products of two bytes fit.
// (Not in sanitizer builds: their runtime is not ready when the program's
// loader asks which copy to take.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define GX_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define GX_PIXEL_LOOP
#endif

// Helpers taking or giving vectors are always inlined, also in unoptimised
// builds: a call would pass them differently in the AVX2 copy of a loop
// than in the baseline one (spritekern/CMakeLists.txt quiets GCC's note).
#define GX_VECTOR_HELPER inline __attribute__((always_inline))

namespace spritekern::pixels {

namespace {

typedef std::uint32_t U32x8 __attribute__((vector_size(32)));
typedef std::int32_t I32x8 __attribute__((vector_size(32)));
typedef std::uint16_t U16x16 __attribute__((vector_size(32)));
typedef std::uint8_t U8x32 __attribute__((vector_size(32)));
typedef std::uint64_t U64x4 __attribute__((vector_size(32)));

constexpr int kChunk = 2048;  // QPainter fetches a span in pieces of this many pixels

GX_VECTOR_HELPER U32x8 Load(const std::uint32_t* p) {
  U32x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

GX_VECTOR_HELPER void Store(std::uint32_t* p, U32x8 v) { std::memcpy(p, &v, sizeof v); }

GX_VECTOR_HELPER bool AllZero(U32x8 v) {
  const U64x4 q = (U64x4)v;
  return (q[0] | q[1] | q[2] | q[3]) == 0;
}

// A per-pixel factor in both 16-bit lanes of its pixel.
GX_VECTOR_HELPER U16x16 Pairs(U32x8 w) { return (U16x16)(w | (w << 16)); }

// x * a / 255 per channel, rounded as QPainter rounds it.
GX_VECTOR_HELPER U32x8 ByteMul(U32x8 x, U16x16 a) {
  U16x16 ag = ((U16x16)x >> 8) * a, rb = ((U16x16)x & 0xff) * a;
  ag = ag + (ag >> 8) + 0x80;
  rb = rb + (rb >> 8) + 0x80;
  return (U32x8)((ag & 0xff00) | (rb >> 8));
}

// The same with factors of their own for the alpha-green and the red-blue channels.
GX_VECTOR_HELPER U32x8 ByteMul(U32x8 x, U16x16 ag, U16x16 rb) {
  U16x16 hi = ((U16x16)x >> 8) * ag, lo = ((U16x16)x & 0xff) * rb;
  hi = hi + (hi >> 8) + 0x80;
  lo = lo + (lo >> 8) + 0x80;
  return (U32x8)((hi & 0xff00) | (lo >> 8));
}

// SourceOver of premultiplied pixels (the constant alpha already applied to `s`).
GX_VECTOR_HELPER U32x8 Over(U32x8 d, U32x8 s) { return (U32x8)((U8x32)s + (U8x32)ByteMul(d, 255 - Pairs(s >> 24))); }

// The source pixels with the constant alpha applied.
GX_VECTOR_HELPER U32x8 Source(const std::uint32_t* p, std::uint32_t alpha) {
  return alpha == 255 ? Load(p) : ByteMul(Load(p), U16x16{} + std::uint16_t(alpha));
}

// `whole`: the last pixels may be blended as a whole eight, as `d` goes on
// in its row and `s` is clear past `n` (a clear pixel leaves its target).
GX_VECTOR_HELPER void Blend(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha, bool whole = false) {
  int i = 0;
  if (whole) n = (n + 7) & ~7;
  for (; i + 8 <= n; i += 8) {
    const U32x8 src = Source(s + i, alpha);
    if (!AllZero(src)) Store(d + i, Over(Load(d + i), src));  // a clear source leaves the pixels
  }
  if (i < n) {
    // The last few through a buffer; its clear lanes change nothing.
    std::uint32_t src[8] = {}, dst[8] = {};
    const std::size_t bytes = std::size_t(n - i) * sizeof(std::uint32_t);
    std::memcpy(src, s + i, bytes);
    std::memcpy(dst, d + i, bytes);
    Store(dst, Over(Load(dst), Source(src, alpha)));
    std::memcpy(d + i, dst, bytes);
  }
}

// Bilinear weights of 1/256: the top and bottom texels first, then left and right.
GX_VECTOR_HELPER U32x8 Interpolate(U32x8 tl, U32x8 tr, U32x8 bl, U32x8 br, U16x16 distx, U16x16 disty) {
  const U16x16 idisty = 256 - disty, idistx = 256 - distx;
  const U16x16 lrb = (((U16x16)tl & 0xff) * idisty + ((U16x16)bl & 0xff) * disty) >> 8;
  const U16x16 lag = (((U16x16)tl >> 8) * idisty + ((U16x16)bl >> 8) * disty) >> 8;
  const U16x16 rrb = (((U16x16)tr & 0xff) * idisty + ((U16x16)br & 0xff) * disty) >> 8;
  const U16x16 rag = (((U16x16)tr >> 8) * idisty + ((U16x16)br >> 8) * disty) >> 8;
  return (U32x8)(((lag * idistx + rag * distx) & 0xff00) | ((lrb * idistx + rrb * distx) >> 8));
}

// Bilinear weights of 1/16 (0..16 each), the four texels at once.
GX_VECTOR_HELPER U32x8 Interpolate16(U32x8 tl, U32x8 tr, U32x8 bl, U32x8 br, U16x16 distx, U16x16 disty) {
  const U16x16 wbr = distx * disty, dx16 = distx << 4, dy16 = disty << 4;
  const U16x16 wtl = wbr + (256 - (dx16 + dy16)), wtr = dx16 - wbr, wbl = dy16 - wbr;
  const U16x16 ag =
      ((U16x16)tl >> 8) * wtl + ((U16x16)tr >> 8) * wtr + ((U16x16)bl >> 8) * wbl + ((U16x16)br >> 8) * wbr;
  const U16x16 rb =
      ((U16x16)tl & 0xff) * wtl + ((U16x16)tr & 0xff) * wtr + ((U16x16)bl & 0xff) * wbl + ((U16x16)br & 0xff) * wbr;
  return (U32x8)((ag & 0xff00) | (rb >> 8));
}

GX_VECTOR_HELPER I32x8 Clamp(I32x8 v, int low, int high) {
  v = v < low ? I32x8{} + low : v;
  return v > high ? I32x8{} + high : v;
}

// Eight bilinear pixels from 16.16 position (fx, fy) on, stepping by
// (fdx, fdy); those in lanes [coarseFrom, coarseTo) with rounded 1/16
// weights, the others with 1/256 weights.
GX_VECTOR_HELPER U32x8 Fetch8(const TexelWindow& w, int fx, int fy, int fdx, int fdy, int coarseFrom, int coarseTo) {
  // Texel offsets in the window (32 bits: windows are far smaller than 2^31 texels).
  const I32x8 lane{0, 1, 2, 3, 4, 5, 6, 7};
  const I32x8 px = fx + lane * fdx, py = fy + lane * fdy;
  const I32x8 x = Clamp(px >> 16, w.x0, w.x1 - 1) - w.x0, y = Clamp(py >> 16, w.y0, w.y1 - 1) - w.y0;
  const I32x8 offset = y * int(w.stride) + x;
  std::uint64_t top[8], bottom[8];
  for (int k = 0; k < 8; ++k) {
    const std::uint32_t* p = w.bits + offset[k];
    std::memcpy(&top[k], p, sizeof top[k]);
    std::memcpy(&bottom[k], p + w.stride, sizeof bottom[k]);
  }
  // Each pixel's left and right texels side by side, then the lefts and rights of all eight.
  const U32x8 t0 = (U32x8)U64x4{top[0], top[1], top[2], top[3]}, t1 = (U32x8)U64x4{top[4], top[5], top[6], top[7]};
  const U32x8 b0 = (U32x8)U64x4{bottom[0], bottom[1], bottom[2], bottom[3]};
  const U32x8 b1 = (U32x8)U64x4{bottom[4], bottom[5], bottom[6], bottom[7]};
  const U32x8 tl = __builtin_shufflevector(t0, t1, 0, 2, 4, 6, 8, 10, 12, 14);
  const U32x8 tr = __builtin_shufflevector(t0, t1, 1, 3, 5, 7, 9, 11, 13, 15);
  const U32x8 bl = __builtin_shufflevector(b0, b1, 0, 2, 4, 6, 8, 10, 12, 14);
  const U32x8 br = __builtin_shufflevector(b0, b1, 1, 3, 5, 7, 9, 11, 13, 15);
  const U32x8 distx = (U32x8)(px & 0xffff) >> 8, disty = (U32x8)(py & 0xffff) >> 8;
  const bool anyCoarse = coarseFrom < 8 && coarseTo > 0 && coarseFrom < coarseTo;
  const bool allCoarse = coarseFrom <= 0 && coarseTo >= 8;
  U32x8 fine{}, coarse{};
  if (!allCoarse) fine = Interpolate(tl, tr, bl, br, Pairs(distx), Pairs(disty));
  if (anyCoarse) coarse = Interpolate16(tl, tr, bl, br, Pairs((distx + 8) >> 4), Pairs((disty + 8) >> 4));
  if (!anyCoarse) return fine;
  if (allCoarse) return coarse;
  const U32x8 pick = (U32x8)((lane >= coarseFrom) & (lane < coarseTo));
  return (coarse & pick) | (fine & ~pick);
}

// Whole steps from position `fx` before it passes `limit` (QPainter's integer quotient).
inline long Steps(long limit, int fx, int fdx) { return long(double(limit - fx) / double(fdx)); }

// `n` pixels of a run, eight at a time (`out` has room for seven more).
// Coarse: as QPainter's turned fetcher makes them. While a pixel needs
// texels held inside the rectangle, 1/256 weights; then the inner part
// eight at a time with rounded 1/16 weights while eight are left; the rest
// with 1/256 weights.
GX_VECTOR_HELPER void FetchRun(const TransformedRows& r, std::uint32_t* out, int n, int fx, int fy, int fdx, int fdy) {
  int coarseFrom = 0, coarseTo = 0;
  if (r.coarse) {
    int held = 0;
    for (int px = fx, py = fy; held < n; ++held, px += fdx, py += fdy) {
      const int x = px >> 16, y = py >> 16;
      if (x >= r.l1 && x < r.l2 && y >= r.t1 && y < r.t2) break;
    }
    const int hx = fx + held * fdx, hy = fy + held * fdy;
    long inner = n;
    if (fdx > 0)
      inner = std::min(inner, held + Steps(long(r.l2) * 65536, hx, fdx));
    else if (fdx < 0)
      inner = std::min(inner, held + Steps(long(r.l1) * 65536, hx, fdx));
    if (fdy > 0)
      inner = std::min(inner, held + Steps(long(r.t2) * 65536, hy, fdy));
    else if (fdy < 0)
      inner = std::min(inner, held + Steps(long(r.t1) * 65536, hy, fdy));
    coarseFrom = held;
    coarseTo = inner - held > 7 ? held + int((inner - held) / 8 * 8) : held;
  }
  for (int i = 0; i < n; i += 8) {
    Store(out + i, Fetch8(r.texels, fx + i * fdx, fy + i * fdy, fdx, fdy, coarseFrom - i, coarseTo - i));
  }
}

// Texels times the tint's factors (alpha's is 255): x / 255 rounded down
// is (x + 1 + (x >> 8)) >> 8 for x up to 255 * 255, and leaves alpha as it was.
GX_VECTOR_HELPER U32x8 Tint(U32x8 p, U16x16 factorRB, U16x16 factorAG) {
  U16x16 rb = ((U16x16)p & 0xff) * factorRB, ag = ((U16x16)p >> 8) * factorAG;
  rb = (rb + 1 + (rb >> 8)) >> 8;
  ag = (ag + 1 + (ag >> 8)) >> 8;
  return (U32x8)((ag << 8) | rb);
}

// Narrows [from, to) to the pixel centres x + 0.5 where low <= a x + b < high.
inline void SolveSpan(double a, double inverse, double b, double low, double high, double& from, double& to) {
  if (a > 0) {
    from = std::max(from, (low - b) * inverse);
    to = std::min(to, (high - b) * inverse);
  } else if (a < 0) {
    from = std::max(from, (high - b) * inverse);
    to = std::min(to, (low - b) * inverse);
  } else if (b < low || b >= high) {
    to = from;
  }
}

}  // namespace

GX_PIXEL_LOOP
void BlendSpan(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha) { Blend(d, s, n, alpha); }

GX_PIXEL_LOOP
void BlendPicture(std::uint32_t* d, long dstride, const std::uint32_t* s, long sstride, int w, int h, std::uint32_t rgb,
                  std::uint32_t alpha, bool whole) {
  // Tint and fade as one factor per channel: the colour's channels times
  // the alpha, the alpha itself for the alpha channel.
  const std::uint32_t fr = ((rgb >> 16) & 0xFF) * alpha / 255, fg = ((rgb >> 8) & 0xFF) * alpha / 255,
                      fb = (rgb & 0xFF) * alpha / 255;
  const bool plain = rgb == 0x00FFFFFFu && alpha == 255;
  const U16x16 factorAG = (U16x16)(U32x8{} + ((alpha << 16) | fg)), factorRB = (U16x16)(U32x8{} + ((fr << 16) | fb));
  const int n = whole ? (w + 7) & ~7 : w;
  for (int row = 0; row < h; ++row, d += dstride, s += sstride) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      const U32x8 raw = Load(s + i);
      if (AllZero(raw)) continue;  // clear texels leave the pixels
      const U32x8 src = plain ? raw : ByteMul(raw, factorAG, factorRB);
      Store(d + i, Over(Load(d + i), src));
    }
    if (i < n) {
      std::uint32_t src[8] = {}, dst[8] = {};
      const std::size_t bytes = std::size_t(n - i) * sizeof(std::uint32_t);
      std::memcpy(src, s + i, bytes);
      std::memcpy(dst, d + i, bytes);
      const U32x8 v = plain ? Load(src) : ByteMul(Load(src), factorAG, factorRB);
      Store(dst, Over(Load(dst), v));
      std::memcpy(d + i, dst, bytes);
    }
  }
}

GX_PIXEL_LOOP
void Fill(std::uint32_t* d, int n, std::uint32_t argb) {
  const U32x8 v = U32x8{} + argb;
  int i = 0;
  for (; i + 8 <= n; i += 8) Store(d + i, v);
  for (; i < n; ++i) d[i] = argb;
}

GX_PIXEL_LOOP
void TintTexels(const std::uint32_t* from, std::uint32_t* to, int count, std::uint32_t rgb) {
  const std::uint32_t tr = (rgb >> 16) & 0xFF, tg = (rgb >> 8) & 0xFF, tb = rgb & 0xFF;
  const U16x16 factorRB = (U16x16)(U32x8{} + ((tr << 16) | tb)), factorAG = (U16x16)(U32x8{} + ((255u << 16) | tg));
  int i = 0;
  for (; i + 8 <= count; i += 8) Store(to + i, Tint(Load(from + i), factorRB, factorAG));
  if (i < count) {
    std::uint32_t part[8] = {};
    const std::size_t bytes = std::size_t(count - i) * sizeof(std::uint32_t);
    std::memcpy(part, from + i, bytes);
    Store(part, Tint(Load(part), factorRB, factorAG));
    std::memcpy(to + i, part, bytes);
  }
}

GX_PIXEL_LOOP
void DrawTransformedRows(const TransformedRows& r, std::uint32_t* target, long stride, int width, int rowBegin,
                         int rowEnd) {
  alignas(32) std::uint32_t buffer[kChunk + 16];
  const int fdx = int(r.m11 * 65536.0), fdy = int(r.m12 * 65536.0);
  const double inverse11 = r.m11 != 0 ? 1.0 / r.m11 : 0.0, inverse12 = r.m12 != 0 ? 1.0 / r.m12 : 0.0;
  for (int y = rowBegin; y < rowEnd; ++y) {
    const double cy = y + 0.5;
    int from = r.left, to = r.right + 1;
    if (r.turned) {
      double lo = from + 0.5, hi = to + 0.5;
      SolveSpan(r.m11, inverse11, r.m21 * cy + r.dx, r.l1, r.l2 + 1, lo, hi);
      SolveSpan(r.m12, inverse12, r.m22 * cy + r.dy, r.t1, r.t2 + 1, lo, hi);
      if (!(lo < hi)) continue;
      from = std::max(from, int(std::ceil(lo - 0.5)));
      to = std::min(to, int(std::ceil(hi - 0.5)));
    }
    std::uint32_t* row = target + long(y) * stride;
    // The run is fetched whole, as its start decides the filter weights
    // along it, and blended where the clip lets it.
    if (from > r.clipRight || to <= r.clipLeft) continue;
    for (int x = from; x < to; x += kChunk) {
      const int n = std::min(kChunk, to - x);
      const int b0 = std::max(x, r.clipLeft), b1 = std::min(x + n, r.clipRight + 1);
      if (b0 >= b1) continue;
      const double cx = x + 0.5;
      const int fx = int((r.m21 * cy + r.m11 * cx + r.dx) * 65536.0) - 32768;
      const int fy = int((r.m22 * cy + r.m12 * cx + r.dy) * 65536.0) - 32768;
      FetchRun(r, buffer, n, fx, fy, fdx, fdy);
      Store(buffer + n, U32x8{});
      const int m = b1 - b0;
      // Past the chunk's end the buffer is clear; inside it, it is not.
      const bool whole = b1 == x + n && b0 + ((m + 7) & ~7) <= width;
      Blend(row + b0, buffer + (b0 - x), m, r.alpha, whole);
    }
  }
}

}  // namespace spritekern::pixels
