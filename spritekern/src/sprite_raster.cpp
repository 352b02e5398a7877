#include "sprite_raster.h"

#include <algorithm>
#include <cmath>

namespace spritekern {

namespace {

constexpr double kFixed = 65536.0;  // 16.16 texel positions, as QPainter's fetchers use

// QPainter's rounding (halves away from zero).
inline int Round(double d) { return d >= 0.0 ? int(d + 0.5) : int(d - 0.5); }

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
  if (alpha == 255) {
    if (s >= 0xff000000u) d = s;
    else if (s != 0) d = s + ByteMul(d, 255 - (s >> 24));
  } else {
    s = ByteMul(s, alpha);
    d = s + ByteMul(d, 255 - (s >> 24));
  }
}

void BlendRow(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t alpha) {
  for (int i = 0; i < n; ++i) BlendPixel(d[i], s[i], alpha);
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

// Bilinear weights of 1/16, as QPainter uses for turned images.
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
  for (int i = 0; i < count; ++i) {
    std::uint32_t p = from[i];
    // Premultiplied channels stay at or below alpha after scaling down.
    std::uint32_t r = ((p >> 16) & 0xFF) * tr / 255, g = ((p >> 8) & 0xFF) * tg / 255, b = (p & 0xFF) * tb / 255;
    to[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

bool SpriteJob::Make(const SpriteDrawing& d, const RasterTarget& target, SpriteJob& job, bool& skip) {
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
  const QRect screen(0, 0, target.width, target.height);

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
      if (job.left > target.width - 1 || job.top > target.height - 1 || job.left + job.imageWidth < 0 ||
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
    maxX = std::min(maxX, double(target.width) + 1), maxY = std::min(maxY, double(target.height) + 1);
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
    const int w = regionInTexture.width(), h = regionInTexture.height();
    scratch.resize(std::size_t(w) * std::size_t(h));
    for (int row = 0; row < h; ++row) {
      TintTexels(texels + (regionInTexture.y() + row) * texelStride + regionInTexture.x(), scratch.data() + row * w, w,
                 tint);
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

void SpriteJob::DrawPlain(const RasterTarget& target, int rowBegin, int rowEnd, const std::uint32_t* image,
                          long stride) const {
  int x1, y1, xoff, yoff;
  if (painterSmooth) {
    x1 = Round(left), y1 = Round(top);
    // The texel offset is rounded on its own, as the texture fill does.
    xoff = -Round(-(-left + source.x()));
    yoff = -Round(-(-top + source.y()));
  } else {
    x1 = Round(left), y1 = Round(top);
    xoff = source.x() - x1, yoff = source.y() - y1;
  }
  (void)y1;
  int from = bounds.left(), to = bounds.right() + 1;
  // Texel columns stay inside the image.
  from = std::max(from, -xoff);
  to = std::min(to, imageWidth - xoff);
  if (from >= to) return;
  for (int y = rowBegin; y < rowEnd; ++y) {
    int sy = yoff + y;
    if (sy < 0 || sy >= imageHeight) continue;
    BlendRow(target.bits + y * target.stride + from, image + sy * stride + xoff + from, to - from,
             std::uint32_t(alpha));
  }
}

void SpriteJob::DrawTransformed(const RasterTarget& target, int rowBegin, int rowEnd, const std::uint32_t* image,
                                long stride) const {
  const int l1 = source.left(), l2 = source.right(), t1 = source.top(), t2 = source.bottom();
  const int fdx = int(m11 * kFixed), fdy = int(m12 * kFixed);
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
      if (from >= to) continue;
    }
    const double cx = from + 0.5;
    int fx = int((m21 * cy + m11 * cx + dx) * kFixed) - 32768;
    int fy = int((m22 * cy + m12 * cx + dy) * kFixed) - 32768;
    std::uint32_t* d = target.bits + y * target.stride;
    int x = from;
    auto clamped = [&](bool fine) {
      int x1 = fx >> 16, x2, y1 = fy >> 16, y2;
      Bounds(l1, l2, x1, x2);
      Bounds(t1, t2, y1, y2);
      const std::uint32_t* s1 = image + y1 * stride;
      const std::uint32_t* s2 = image + y2 * stride;
      std::uint32_t p = fine ? Interpolate(s1[x1], s1[x2], s2[x1], s2[x2], std::uint32_t(fx & 0xffff) >> 8,
                                           std::uint32_t(fy & 0xffff) >> 8)
                             : Interpolate16(s1[x1], s1[x2], s2[x1], s2[x2], std::uint32_t(fx & 0xffff) >> 12,
                                             std::uint32_t(fy & 0xffff) >> 12);
      BlendPixel(d[x], p, std::uint32_t(alpha));
      fx += fdx, fy += fdy, ++x;
    };
    if (kind == kScaled || std::abs(m11) < 0.125 || std::abs(m22) < 0.125) {
      while (x < to) clamped(true);
      continue;
    }
    // Turned by QPainter's 1/16 fetcher: texels near the edges first, then
    // the inner run four at a time with rounded weights, then the rest.
    while (x < to) {
      int x1 = fx >> 16, x2, y1 = fy >> 16, y2;
      Bounds(l1, l2, x1, x2);
      Bounds(t1, t2, y1, y2);
      if (x1 != x2 && y1 != y2) break;
      clamped(true);
    }
    long inner = to;
    const long maxFx = long(l2) * 65536, minFx = long(l1) * 65536, maxFy = long(t2) * 65536, minFy = long(t1) * 65536;
    if (fdx > 0) inner = std::min(inner, x + (maxFx - fx) / fdx);
    else if (fdx < 0) inner = std::min(inner, x + (minFx - fx) / fdx);
    if (fdy > 0) inner = std::min(inner, x + (maxFy - fy) / fdy);
    else if (fdy < 0) inner = std::min(inner, x + (minFy - fy) / fdy);
    while (x < inner - 7) {
      for (int k = 0; k < 8; ++k) {
        const std::uint32_t* s1 = image + (fy >> 16) * stride + (fx >> 16);
        const std::uint32_t* s2 = s1 + stride;
        std::uint32_t distx = ((std::uint32_t(fx & 0xffff) >> 8) + 8) >> 4, disty = ((std::uint32_t(fy & 0xffff) >> 8) + 8) >> 4;
        BlendPixel(d[x], Interpolate16(s1[0], s1[1], s2[0], s2[1], distx, disty), std::uint32_t(alpha));
        fx += fdx, fy += fdy, ++x;
      }
    }
    while (x < inner) {
      const std::uint32_t* s1 = image + (fy >> 16) * stride + (fx >> 16);
      const std::uint32_t* s2 = s1 + stride;
      BlendPixel(d[x], Interpolate(s1[0], s1[1], s2[0], s2[1], std::uint32_t(fx & 0xffff) >> 8, std::uint32_t(fy & 0xffff) >> 8), std::uint32_t(alpha));
      fx += fdx, fy += fdy, ++x;
    }
    while (x < to) clamped(true);
  }
}

}  // namespace spritekern
