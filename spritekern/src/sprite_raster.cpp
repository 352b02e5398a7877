#include "sprite_raster.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace spritekern {

namespace {

constexpr double kFixed = 65536.0;  // 16.16 texel positions, as QPainter's fetchers use

// QPainter's rounding (halves away from zero).
inline int Round(double d) { return d >= 0.0 ? int(d + 0.5) : int(d - 0.5); }

constexpr int kChunk = 2048;  // QPainter fetches a span in pieces of this many pixels

// x * a / 255 per channel, rounded as QPainter rounds it.
inline std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

// SourceOver of one premultiplied pixel with a constant alpha (255: none).
inline void BlendPixel(std::uint32_t& d, std::uint32_t s, std::uint32_t alpha) {
  if (alpha != 255) s = ByteMul(s, alpha);
  d = s + ByteMul(d, 255 - (s >> 24));
}

#if defined(__SSE2__)
// ByteMul of four pixels; `a` holds each pixel's factor in both 16-bit halves.
inline __m128i ByteMul4(__m128i x, __m128i a) {
  const __m128i mask = _mm_set1_epi32(0x00ff00ff), half = _mm_set1_epi16(0x80);
  __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(x, 8), a);
  __m128i rb = _mm_mullo_epi16(_mm_and_si128(x, mask), a);
  ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
  rb = _mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half);
  return _mm_or_si128(_mm_andnot_si128(mask, ag), _mm_srli_epi16(rb, 8));
}
#endif

#if defined(__SSE2__)
// A weight in both 16-bit halves of each pixel's lane.
inline __m128i Weights(__m128i w) { return _mm_or_si128(w, _mm_slli_epi32(w, 16)); }

// Interpolate() of four pixels; weights as Weights() gives them.
inline __m128i Interpolate4(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i distx, __m128i disty) {
  const __m128i mask = _mm_set1_epi32(0x00ff00ff), v256 = _mm_set1_epi16(256);
  const __m128i idisty = _mm_sub_epi16(v256, disty), idistx = _mm_sub_epi16(v256, distx);
  auto vertical = [&](__m128i top, __m128i bottom) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, idisty), _mm_mullo_epi16(bottom, disty)), 8);
  };
  const __m128i lrb = vertical(_mm_and_si128(tl, mask), _mm_and_si128(bl, mask));
  const __m128i lag = vertical(_mm_srli_epi16(tl, 8), _mm_srli_epi16(bl, 8));
  const __m128i rrb = vertical(_mm_and_si128(tr, mask), _mm_and_si128(br, mask));
  const __m128i rag = vertical(_mm_srli_epi16(tr, 8), _mm_srli_epi16(br, 8));
  const __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lrb, idistx), _mm_mullo_epi16(rrb, distx)), 8);
  const __m128i ag = _mm_andnot_si128(mask, _mm_add_epi16(_mm_mullo_epi16(lag, idistx), _mm_mullo_epi16(rag, distx)));
  return _mm_or_si128(ag, rb);
}

// Interpolate16() of four pixels.
inline __m128i Interpolate16x4(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i distx, __m128i disty) {
  const __m128i mask = _mm_set1_epi32(0x00ff00ff), v256 = _mm_set1_epi16(256);
  const __m128i dxdy = _mm_mullo_epi16(distx, disty);
  const __m128i dx16 = _mm_slli_epi16(distx, 4), dy16 = _mm_slli_epi16(disty, 4);
  const __m128i wtl = _mm_add_epi16(dxdy, _mm_sub_epi16(v256, _mm_add_epi16(dx16, dy16)));
  const __m128i wtr = _mm_sub_epi16(dx16, dxdy), wbl = _mm_sub_epi16(dy16, dxdy);
  auto sum = [&](__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wtl), _mm_mullo_epi16(b, wtr)),
                         _mm_add_epi16(_mm_mullo_epi16(c, wbl), _mm_mullo_epi16(d, dxdy)));
  };
  const __m128i ag = sum(_mm_srli_epi16(tl, 8), _mm_srli_epi16(tr, 8), _mm_srli_epi16(bl, 8), _mm_srli_epi16(br, 8));
  const __m128i rb = sum(_mm_and_si128(tl, mask), _mm_and_si128(tr, mask), _mm_and_si128(bl, mask), _mm_and_si128(br, mask));
  return _mm_or_si128(_mm_andnot_si128(mask, ag), _mm_srli_epi16(rb, 8));
}
#endif

// Blends `n` premultiplied pixels over `d` (SourceOver) with a constant alpha.
void BlendSpan(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i constAlpha = _mm_set1_epi16(short(alpha)), one = _mm_set1_epi32(0x00ff00ff), zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (alpha != 255) src = ByteMul4(src, constAlpha);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xffff) continue;  // nothing to add
    __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i a = _mm_srli_epi32(src, 24);
    a = _mm_sub_epi16(one, _mm_or_si128(a, _mm_slli_epi32(a, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(src, ByteMul4(dst, a)));
  }
#endif
  for (; i < n; ++i) BlendPixel(d[i], s[i], alpha);
}

// Bilinear weights of 1/256: the top and bottom pairs first, then left and right.
inline std::uint32_t Interpolate(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                 std::uint32_t distx, std::uint32_t disty) {
  const std::uint32_t idisty = 256 - disty, idistx = 256 - distx;
  std::uint32_t lrb = (((tl & 0xff00ffu) * idisty + (bl & 0xff00ffu) * disty) >> 8) & 0xff00ffu;
  std::uint32_t lag = ((((tl >> 8) & 0xff00ffu) * idisty + ((bl >> 8) & 0xff00ffu) * disty) >> 8) & 0xff00ffu;
  std::uint32_t rrb = (((tr & 0xff00ffu) * idisty + (br & 0xff00ffu) * disty) >> 8) & 0xff00ffu;
  std::uint32_t rag = ((((tr >> 8) & 0xff00ffu) * idisty + ((br >> 8) & 0xff00ffu) * disty) >> 8) & 0xff00ffu;
  std::uint32_t rb = ((lrb * idistx + rrb * distx) >> 8) & 0xff00ffu;
  std::uint32_t ag = (lag * idistx + rag * distx) & 0xff00ff00u;
  return ag | rb;
}

// Bilinear weights of 1/16 (0..16 each), all four texels at once.
inline std::uint32_t Interpolate16(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                   std::uint32_t distx, std::uint32_t disty) {
  const std::uint32_t distxy = distx * disty;
  const std::uint32_t wtl = 256 - 16 * distx - 16 * disty + distxy, wtr = 16 * distx - distxy,
                      wbl = 16 * disty - distxy, wbr = distxy;
  std::uint32_t rb = (tl & 0xff00ffu) * wtl + (tr & 0xff00ffu) * wtr + (bl & 0xff00ffu) * wbl + (br & 0xff00ffu) * wbr;
  std::uint32_t ag = ((tl >> 8) & 0xff00ffu) * wtl + ((tr >> 8) & 0xff00ffu) * wtr + ((bl >> 8) & 0xff00ffu) * wbl +
                     ((br >> 8) & 0xff00ffu) * wbr;
  return ((rb >> 8) & 0xff00ffu) | (ag & 0xff00ff00u);
}

// The texels a transformed sprite reads: the source rectangle [x1, x2] x [y1, y2].
struct Texels {
  const std::uint32_t* bits;
  long stride;
  int x1, x2, y1, y2;
  const std::uint32_t* Row(int y) const { return bits + y * stride; }
};

// The pair of texels around a position, held inside [low, high].
inline void Bounds(int low, int high, int& v1, int& v2) {
  if (v1 < low) {
    v1 = v2 = low;
  } else if (v1 >= high) {
    v1 = v2 = high;
  } else {
    v2 = v1 + 1;
  }
}

// One pixel with 1/256 weights, the texels held inside the rectangle.
inline std::uint32_t FetchClamped(const Texels& t, int fx, int fy) {
  int x1 = fx >> 16, x2, y1 = fy >> 16, y2;
  Bounds(t.x1, t.x2, x1, x2);
  Bounds(t.y1, t.y2, y1, y2);
  const std::uint32_t *s1 = t.Row(y1), *s2 = t.Row(y2);
  return Interpolate(s1[x1], s1[x2], s2[x1], s2[x2], std::uint32_t(fx & 0xffff) >> 8, std::uint32_t(fy & 0xffff) >> 8);
}

// Pixels from the start of a run while their texels need holding inside
// the rectangle; returns how many.
int FetchHeld(const Texels& t, std::uint32_t* out, int n, int& fx, int& fy, int fdx, int fdy) {
  int i = 0;
  for (; i < n; ++i, fx += fdx, fy += fdy) {
    int x1 = fx >> 16, x2, y1 = fy >> 16, y2;
    Bounds(t.x1, t.x2, x1, x2);
    Bounds(t.y1, t.y2, y1, y2);
    if (x1 != x2 && y1 != y2) break;
    out[i] = FetchClamped(t, fx, fy);
  }
  return i;
}

// How far from `i` the texel pairs stay inside the rectangle.
long InnerEnd(const Texels& t, long i, long n, int fx, int fy, int fdx, int fdy) {
  const long maxFx = long(t.x2) * 65536, minFx = long(t.x1) * 65536, maxFy = long(t.y2) * 65536,
             minFy = long(t.y1) * 65536;
  long inner = n;
  if (fdx > 0) inner = std::min(inner, i + (maxFx - fx) / fdx);
  else if (fdx < 0) inner = std::min(inner, i + (minFx - fx) / fdx);
  if (fdy > 0) inner = std::min(inner, i + (maxFy - fy) / fdy);
  else if (fdy < 0) inner = std::min(inner, i + (minFy - fy) / fdy);
  return inner;
}

// Inner pixels [i, end) with 1/256 (or, `coarse`, rounded 1/16) weights.
void FetchInner(const Texels& t, std::uint32_t* out, int i, int end, int& fxAt, int& fyAt, int fdx, int fdy,
                bool coarse) {
  int fx = fxAt, fy = fyAt;
#if defined(__SSE2__)
  const __m128i low16 = _mm_set1_epi32(0xffff), round = _mm_set1_epi32(8);
  __m128i vfx = _mm_setr_epi32(fx, fx + fdx, fx + 2 * fdx, fx + 3 * fdx);
  __m128i vfy = _mm_setr_epi32(fy, fy + fdy, fy + 2 * fdy, fy + 3 * fdy);
  const __m128i stepX = _mm_set1_epi32(4 * fdx), stepY = _mm_set1_epi32(4 * fdy);
  for (; i + 4 <= end; i += 4) {
    // Each pixel's top and bottom texel pairs; then the left and right texels of all four.
    __m128i top[4], bottom[4];
    for (int k = 0; k < 4; ++k, fx += fdx, fy += fdy) {
      const std::uint32_t* s1 = t.Row(fy >> 16) + (fx >> 16);
      top[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1));
      bottom[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1 + t.stride));
    }
    auto split = [](__m128i p01, __m128i p23, __m128i& left, __m128i& right) {
      const __m128 a = _mm_castsi128_ps(p01), b = _mm_castsi128_ps(p23);
      left = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      right = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    __m128i tl, tr, bl, br;
    split(_mm_unpacklo_epi64(top[0], top[1]), _mm_unpacklo_epi64(top[2], top[3]), tl, tr);
    split(_mm_unpacklo_epi64(bottom[0], bottom[1]), _mm_unpacklo_epi64(bottom[2], bottom[3]), bl, br);
    __m128i distx = _mm_srli_epi32(_mm_and_si128(vfx, low16), 8), disty = _mm_srli_epi32(_mm_and_si128(vfy, low16), 8);
    vfx = _mm_add_epi32(vfx, stepX), vfy = _mm_add_epi32(vfy, stepY);
    __m128i result;
    if (coarse) {
      distx = _mm_srli_epi32(_mm_add_epi32(distx, round), 4);
      disty = _mm_srli_epi32(_mm_add_epi32(disty, round), 4);
      result = Interpolate16x4(tl, tr, bl, br, Weights(distx), Weights(disty));
    } else {
      result = Interpolate4(tl, tr, bl, br, Weights(distx), Weights(disty));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
#endif
  for (; i < end; ++i, fx += fdx, fy += fdy) {
    const std::uint32_t* s1 = t.Row(fy >> 16) + (fx >> 16);
    const std::uint32_t* s2 = s1 + t.stride;
    const std::uint32_t distx = std::uint32_t(fx & 0xffff) >> 8, disty = std::uint32_t(fy & 0xffff) >> 8;
    out[i] = coarse ? Interpolate16(s1[0], s1[1], s2[0], s2[1], (distx + 8) >> 4, (disty + 8) >> 4)
                    : Interpolate(s1[0], s1[1], s2[0], s2[1], distx, disty);
  }
  fxAt = fx, fyAt = fy;
}

// A run of pixels with 1/256 weights (scaled images, strong magnification).
void FetchFine(const Texels& t, std::uint32_t* out, int n, int fx, int fy, int fdx, int fdy) {
  int i = FetchHeld(t, out, n, fx, fy, fdx, fdy);
  const int inner = int(InnerEnd(t, i, n, fx, fy, fdx, fdy));
  FetchInner(t, out, i, inner, fx, fy, fdx, fdy, false);
  for (i = std::max(i, inner); i < n; ++i, fx += fdx, fy += fdy) out[i] = FetchClamped(t, fx, fy);
}

// A run of a turned image as QPainter's turned fetcher makes it: pixels
// whose texels need holding first, then the inner part eight at a time with
// rounded 1/16 weights, the rest of the inner part and the end with 1/256.
void FetchCoarse(const Texels& t, std::uint32_t* out, int n, int fx, int fy, int fdx, int fdy) {
  int i = FetchHeld(t, out, n, fx, fy, fdx, fdy);
  const long inner = InnerEnd(t, i, n, fx, fy, fdx, fdy);
  const int eights = inner - i > 7 ? int((inner - i) / 8 * 8) : 0;
  FetchInner(t, out, i, i + eights, fx, fy, fdx, fdy, true);
  i += eights;
  FetchInner(t, out, i, std::max(i, int(inner)), fx, fy, fdx, fdy, false);
  for (i = std::max(i, int(inner)); i < n; ++i, fx += fdx, fy += fdy) out[i] = FetchClamped(t, fx, fy);
}

// The part of a row's pixel centres x + 0.5 where low <= a * x + b < high.
inline void SolveSpan(double a, double b, double low, double high, double& from, double& to) {
  if (a > 0) {
    from = std::max(from, (low - b) / a);
    to = std::min(to, (high - b) / a);
  } else if (a < 0) {
    from = std::max(from, (high - b) / a);
    to = std::min(to, (low - b) / a);
  } else if (b < low || b >= high) {
    to = from;
  }
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

void TintTexels(const std::uint32_t* from, std::uint32_t* to, int count, std::uint32_t rgb) {
  const std::uint32_t tr = (rgb >> 16) & 0xFF, tg = (rgb >> 8) & 0xFF, tb = rgb & 0xFF;
  int i = 0;
#if defined(__SSE2__)
  // x / 255 rounded down is (x + 1 + (x >> 8)) >> 8 for x up to 255 * 255;
  // alpha is multiplied by 255, which that leaves as it was.
  const __m128i mask = _mm_set1_epi32(0x00ff00ff), one = _mm_set1_epi16(1);
  const __m128i factorRB = _mm_set1_epi32(int((tr << 16) | tb)), factorAG = _mm_set1_epi32(int((255u << 16) | tg));
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(p, mask), factorRB);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(p, 8), factorAG);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, one), _mm_srli_epi16(rb, 8)), 8);
    ag = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ag, one), _mm_srli_epi16(ag, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(_mm_slli_epi16(ag, 8), rb));
  }
#endif
  for (; i < count; ++i) {
    std::uint32_t p = from[i];
    // Premultiplied channels stay at or below alpha after scaling down.
    std::uint32_t r = ((p >> 16) & 0xFF) * tr / 255, g = ((p >> 8) & 0xFF) * tg / 255, b = (p & 0xFF) * tb / 255;
    to[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

bool SpriteJob::Make(const SpriteDrawing& d, int targetWidth, int targetHeight, SpriteJob& job, bool& skip) {
  skip = false;
  if (!Finite(d.x) || !Finite(d.y) || !Finite(d.rotation) || !Finite(d.hscale) || !Finite(d.vscale) ||
      !Finite(d.anchorX) || !Finite(d.anchorY))
    return false;
  // A one-texel region is a colour fill for QPainter.
  if (d.region.width() == 1 && d.region.height() == 1) return false;

  const std::uint32_t alphaByte = d.argb >> 24;
  job.tint = d.argb & 0x00FFFFFFu;
  if (alphaByte == 255) {
    job.alpha = 255;
  } else {
    // QPainter keeps the opacity in 1/256 (rounded down), then blends in 1/255.
    int opacity256 = int(double(alphaByte) / 255.0 * 256.0);
    job.alpha = (opacity256 * 255) >> 8;
  }
  if (job.alpha == 0) {
    skip = true;
    return true;
  }
  job.regionInTexture = d.region;
  job.texels = d.texels;
  job.texelStride = d.texelStride;
  const bool tinted = job.tint != 0x00FFFFFFu;
  if (tinted) {
    job.imageWidth = d.region.width();
    job.imageHeight = d.region.height();
    job.source = QRect(0, 0, d.region.width(), d.region.height());
  } else {
    job.imageWidth = d.textureWidth;
    job.imageHeight = d.textureHeight;
    job.source = d.region;
  }
  const double rx = -double(d.anchorX), ry = -double(d.anchorY);  // the source rectangle's corner, sprite space
  const double srcW = job.source.width(), srcH = job.source.height();
  const QRect screen(0, 0, targetWidth, targetHeight);

  // The painter's matrix: translate to the position, turn, scale.
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  const bool plainCall = d.rotation == 0.0f && d.hscale == 1.0f && d.vscale == 1.0f;
  if (!plainCall) {
    if (d.rotation != 0.0f) {
      const double a = double(d.rotation) * 180.0 / M_PI;
      double sina = 0, cosa = 0;
      if (a == 90.0 || a == -270.0) {
        sina = 1;
      } else if (a == 270.0 || a == -90.0) {
        sina = -1;
      } else if (a == 180.0) {
        cosa = -1;
      } else {
        const double b = 0.017453292519943295769 * a;
        sina = std::sin(b);
        cosa = std::cos(b);
      }
      m11 = cosa, m12 = sina, m21 = -sina, m22 = cosa;
    }
    m12 *= d.hscale, m21 *= d.vscale;
    m11 *= d.hscale, m22 *= d.vscale;
  }
  const bool noShear = std::abs(m12) <= 1e-12 && std::abs(m21) <= 1e-12;
  const bool translateOnly = plainCall || (noShear && m11 == 1.0 && m22 == 1.0);

  if (translateOnly) {
    job.kind = kPlain;
    // A turn too small to count still leaves the smooth hint set.
    job.painterSmooth = plainCall ? d.painterSmooth : d.smooth;
    job.left = plainCall ? double(d.x) + rx : rx + double(d.x);
    job.top = plainCall ? double(d.y) + ry : ry + double(d.y);
    QRect area;
    if (job.painterSmooth) {
      // Drawn as a texture fill of the rounded rectangle.
      int x1 = Round(job.left), y1 = Round(job.top);
      area = QRect(QPoint(x1, y1), QPoint(Round(job.left + srcW) - 1, Round(job.top + srcH) - 1));
    } else {
      // Blended from the rounded corner; dropped first when the unrounded
      // corner is past the last pixel or the image ends before the first.
      if (job.left > targetWidth - 1 || job.top > targetHeight - 1 || job.left + job.imageWidth < 0 ||
          job.top + job.imageHeight < 0) {
        skip = true;
        return true;
      }
      area = QRect(Round(job.left), Round(job.top), job.source.width(), job.source.height());
    }
    job.bounds = area & screen;
    skip = job.bounds.isEmpty();
    return true;
  }

  if (!d.smooth) return false;
  job.kind = noShear ? kScaled : kTurned;
  job.painterSmooth = d.smooth;
  const double px = d.x, py = d.y;

  // The image's matrix: the painter's, moved to the rectangle, less the source corner.
  const double ox = rx - job.source.x(), oy = ry - job.source.y();
  double cdx = px + ox * m11 + oy * m21, cdy = py + oy * m22 + ox * m12;
  // QPainter nudges texel positions by 1/65536 to round the right way.
  cdx += (m11 + m21) / kFixed;
  cdy += (m12 + m22) / kFixed;
  if (noShear) {
    job.m11 = 1.0 / m11, job.m22 = 1.0 / m22, job.m12 = job.m21 = 0;
    job.dx = -cdx * job.m11, job.dy = -cdy * job.m22;
  } else {
    const double det = m11 * m22 - m12 * m21;
    if (det == 0) return false;
    job.m11 = m22 / det, job.m12 = -m12 / det, job.m21 = -m21 / det, job.m22 = m11 / det;
    job.dx = (m21 * cdy - m22 * cdx) / det;
    job.dy = (m12 * cdx - m11 * cdy) / det;
  }
  // QPainter's fixed-point fetch holds only for moderate matrices.
  const double f1 = job.m11 * job.m11 + job.m21 * job.m21, f2 = job.m12 * job.m12 + job.m22 * job.m22;
  if (!(f1 < 1e4 && f2 < 1e4 && f1 > 1.0 / kFixed && f2 > 1.0 / kFixed && std::abs(job.dx) < 1e4 &&
        std::abs(job.dy) < 1e4))
    return false;

  QRect area;
  if (job.kind == kScaled) {
    // The rounded rectangle the painter's matrix maps the target to.
    double x = m11 * rx + px, y = m22 * ry + py, w = m11 * srcW, h = m22 * srcH;
    if (w < 0) w = -w, x -= w;
    if (h < 0) h = -h, y -= h;
    int x1 = Round(x), y1 = Round(y), x2 = Round(x + w), y2 = Round(y + h);
    area = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
  } else {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int corner = 0; corner < 4; ++corner) {
      double lx = rx + ((corner & 1) ? srcW : 0.0), ly = ry + ((corner & 2) ? srcH : 0.0);
      double sx = px + lx * m11 + ly * m21, sy = py + lx * m12 + ly * m22;
      minX = std::min(minX, sx), maxX = std::max(maxX, sx);
      minY = std::min(minY, sy), maxY = std::max(maxY, sy);
    }
    if (minX > 1e6 || minY > 1e6 || maxX < -1e6 || maxY < -1e6) {
      skip = true;
      return true;
    }
    minX = std::max(minX, -1.0), minY = std::max(minY, -1.0);
    maxX = std::min(maxX, double(targetWidth) + 1), maxY = std::min(maxY, double(targetHeight) + 1);
    area = QRect(QPoint(int(std::floor(minX)), int(std::floor(minY))),
                 QPoint(int(std::ceil(maxX)), int(std::ceil(maxY))));
  }
  job.bounds = area & screen;
  skip = job.bounds.isEmpty();
  return true;
}

void SpriteJob::Draw(const RasterTarget& target, int rowBegin, int rowEnd, std::vector<std::uint32_t>& scratch) const {
  rowBegin = std::max(rowBegin, bounds.top());
  rowEnd = std::min(rowEnd, bounds.bottom() + 1);
  if (rowBegin >= rowEnd) return;
  const std::uint32_t* image = texels;
  long stride = texelStride;
  if (tint != 0x00FFFFFFu) {
    // The tinted copy QPainter would draw, made for the texels these rows read.
    const QRect window = TexelWindow(rowBegin, rowEnd);
    if (window.isEmpty()) return;
    const int w = regionInTexture.width();
    scratch.resize(std::size_t(w) * std::size_t(regionInTexture.height()));
    for (int row = window.top(); row <= window.bottom(); ++row) {
      TintTexels(texels + (regionInTexture.y() + row) * texelStride + regionInTexture.x() + window.left(),
                 scratch.data() + row * w + window.left(), window.width(), tint);
    }
    image = scratch.data();
    stride = w;
  }
  if (kind == kPlain) {
    DrawPlain(target, rowBegin, rowEnd, image, stride);
  } else {
    DrawTransformed(target, rowBegin, rowEnd, image, stride);
  }
}

void SpriteJob::PlainOffsets(int& xoff, int& yoff) const {
  if (painterSmooth) {
    // A texture fill: the texel offset is rounded on its own.
    xoff = -Round(-(-left + source.x()));
    yoff = -Round(-(-top + source.y()));
  } else {
    xoff = source.x() - Round(left), yoff = source.y() - Round(top);
  }
}

QRect SpriteJob::TexelWindow(int rowBegin, int rowEnd) const {
  if (kind == kPlain) {
    int xoff, yoff;
    PlainOffsets(xoff, yoff);
    return QRect(QPoint(bounds.left() + xoff, rowBegin + yoff), QPoint(bounds.right() + xoff, rowEnd - 1 + yoff)) &
           source;
  }
  // Texel positions at the corners of the rows' part of the bounds, one
  // texel more on each side for the filter's neighbours.
  double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double cx = ((corner & 1) ? bounds.right() + 1 : bounds.left()) + 0.5;
    const double cy = ((corner & 2) ? rowEnd : rowBegin) + 0.5;
    const double u = m11 * cx + m21 * cy + dx, v = m12 * cx + m22 * cy + dy;
    minU = std::min(minU, u), maxU = std::max(maxU, u), minV = std::min(minV, v), maxV = std::max(maxV, v);
  }
  const QRect reach(QPoint(int(std::floor(minU)) - 2, int(std::floor(minV)) - 2),
                    QPoint(int(std::floor(maxU)) + 2, int(std::floor(maxV)) + 2));
  return reach & source;
}

void SpriteJob::DrawPlain(const RasterTarget& target, int rowBegin, int rowEnd, const std::uint32_t* image,
                          long stride) const {
  int xoff, yoff;
  PlainOffsets(xoff, yoff);
  int from = bounds.left(), to = bounds.right() + 1;
  // Texel columns stay inside the image.
  from = std::max(from, -xoff);
  to = std::min(to, imageWidth - xoff);
  if (from >= to) return;
  for (int y = rowBegin; y < rowEnd; ++y) {
    int sy = yoff + y;
    if (sy < 0 || sy >= imageHeight) continue;
    BlendSpan(target.bits + y * target.stride + from, image + sy * stride + xoff + from, to - from,
              std::uint32_t(alpha));
  }
}

void SpriteJob::DrawTransformed(const RasterTarget& target, int rowBegin, int rowEnd, const std::uint32_t* image,
                                long stride) const {
  const Texels texels{image, stride, source.left(), source.right(), source.top(), source.bottom()};
  const int fdx = int(m11 * kFixed), fdy = int(m12 * kFixed);
  // QPainter fetches turned images with 1/16 weights, but for strong
  // magnification (and a turn too small to step) with 1/256.
  const bool coarse = fdy != 0 && std::abs(m11) >= 0.125 && std::abs(m22) >= 0.125;
  std::uint32_t buffer[kChunk];
  for (int y = rowBegin; y < rowEnd; ++y) {
    const double cy = y + 0.5;
    int from = bounds.left(), to = bounds.right() + 1;
    if (kind == kTurned) {
      // Pixels whose centre falls inside the source rectangle.
      double lo = from + 0.5, hi = to + 0.5;
      SolveSpan(m11, m21 * cy + dx, source.left(), source.left() + source.width(), lo, hi);
      SolveSpan(m12, m22 * cy + dy, source.top(), source.top() + source.height(), lo, hi);
      if (!(lo < hi)) continue;
      from = std::max(from, int(std::ceil(lo - 0.5)));
      to = std::min(to, int(std::ceil(hi - 0.5)));
    }
    std::uint32_t* row = target.bits + y * target.stride;
    for (int x = from; x < to; x += kChunk) {
      const int n = std::min(kChunk, to - x);
      const double cx = x + 0.5;
      int fx = int((m21 * cy + m11 * cx + dx) * kFixed) - 32768;
      int fy = int((m22 * cy + m12 * cx + dy) * kFixed) - 32768;
      if (coarse) {
        FetchCoarse(texels, buffer, n, fx, fy, fdx, fdy);
      } else {
        FetchFine(texels, buffer, n, fx, fy, fdx, fdy);
      }
      BlendSpan(row + x, buffer, n, std::uint32_t(alpha));
    }
  }
}

}  // namespace spritekern
