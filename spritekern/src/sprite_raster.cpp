#include "sprite_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sprite_pixels.h"

namespace spritekern {

using pixels::BlendSpan;

namespace {

constexpr double kFixed = 65536.0;  // 16.16 texel positions, as QPainter's fetchers use

// QPainter's rounding (halves away from zero).
inline int Round(double d) {
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): each sign is rounded on its own side
  return d >= 0.0 ? int(d + 0.5) : int(d - 0.5);
}

bool Finite(float v) { return std::isfinite(v); }

// The part of [x1, x2] x [y1, y2] inside a width x height target.
QRect Clip(int x1, int y1, int x2, int y2, int width, int height) {
  return QRect(QPoint(std::max(x1, 0), std::max(y1, 0)), QPoint(std::min(x2, width - 1), std::min(y2, height - 1)));
}

}  // namespace

int BlendAlpha(std::uint32_t alphaByte) {
  if (alphaByte >= 255) return 255;
  // QPainter keeps the opacity in 1/256 (rounded down), then blends in 1/255.
  const int opacity256 = int(double(alphaByte) / 255.0 * 256.0);
  return (opacity256 * 255) >> 8;
}

bool SpriteJob::Make(const SpriteDrawing& d, int targetWidth, int targetHeight, SpriteJob& job, bool& skip) {
  skip = false;
  job.padded = nullptr;
  if (!Finite(d.x) || !Finite(d.y) || !Finite(d.rotation) || !Finite(d.hscale) || !Finite(d.vscale) ||
      !Finite(d.anchorX) || !Finite(d.anchorY))
    return false;
  // A one-texel region is a colour fill for QPainter.
  if (d.region.width() == 1 && d.region.height() == 1) return false;

  job.tint = d.argb & 0x00FFFFFFu;
  job.alpha = BlendAlpha(d.argb >> 24);
  job.items = nullptr;
  job.itemCount = 0;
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
    const int x1 = Round(job.left), y1 = Round(job.top);
    if (job.painterSmooth) {
      // Drawn as a texture fill of the rounded rectangle.
      job.bounds = Clip(x1, y1, Round(job.left + srcW) - 1, Round(job.top + srcH) - 1, targetWidth, targetHeight);
    } else {
      // Blended from the rounded corner; dropped first when the unrounded
      // corner is past the last pixel or the image ends before the first.
      if (job.left > targetWidth - 1 || job.top > targetHeight - 1 || job.left + job.imageWidth < 0 ||
          job.top + job.imageHeight < 0) {
        skip = true;
        return true;
      }
      job.bounds = Clip(x1, y1, x1 + job.source.width() - 1, y1 + job.source.height() - 1, targetWidth, targetHeight);
    }
    job.clip = job.bounds;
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

  if (job.kind == kScaled) {
    // The rounded rectangle the painter's matrix maps the target to.
    double x = m11 * rx + px, y = m22 * ry + py, w = m11 * srcW, h = m22 * srcH;
    if (w < 0) w = -w, x -= w;
    if (h < 0) h = -h, y -= h;
    job.bounds = Clip(Round(x), Round(y), Round(x + w) - 1, Round(y + h) - 1, targetWidth, targetHeight);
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
    job.bounds = Clip(int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)),
                      targetWidth, targetHeight);
  }
  job.clip = job.bounds;
  skip = job.bounds.isEmpty();
  return true;
}

void SpriteJob::MakeFill(const QRect& area, std::uint32_t argb, SpriteJob& job) {
  job.kind = kFill;
  job.bounds = job.clip = area;
  job.tint = argb;  // the colour (premultiplied: opaque or clear)
  job.padded = nullptr;
  job.items = nullptr;
  job.itemCount = 0;
}

void SpriteJob::MakeBatch(const BatchItem* batchItems, int count, const QRect& area, SpriteJob& job) {
  job.kind = kBatch;
  job.bounds = job.clip = area;
  job.items = batchItems;
  job.itemCount = count;
  job.padded = nullptr;
}

void SpriteJob::Draw(const RasterTarget& target, int rowBegin, int rowEnd, std::vector<std::uint32_t>& scratch) const {
  rowBegin = std::max(rowBegin, clip.top());
  rowEnd = std::min(rowEnd, clip.bottom() + 1);
  if (rowBegin >= rowEnd) return;
  if (kind == kFill) {
    if (clip.left() == 0 && clip.width() == target.stride) {
      pixels::Fill(target.bits + rowBegin * target.stride, (rowEnd - rowBegin) * clip.width(), tint);  // whole rows
    } else {
      for (int y = rowBegin; y < rowEnd; ++y)
        pixels::Fill(target.bits + y * target.stride + clip.left(), clip.width(), tint);
    }
  } else if (kind == kPlain) {
    DrawPlain(target, rowBegin, rowEnd, scratch);
  } else if (kind == kBatch) {
    DrawBatch(target, rowBegin, rowEnd);
  } else {
    DrawTransformed(target, rowBegin, rowEnd, scratch);
  }
}

const std::uint32_t* SpriteJob::ImageRow(int y) const {
  return tint != 0x00FFFFFFu ? texels + (regionInTexture.y() + y) * texelStride + regionInTexture.x()
                             : texels + y * texelStride;
}

void SpriteJob::CopyTexels(const std::uint32_t* from, std::uint32_t* to, int count) const {
  if (tint != 0x00FFFFFFu) {
    pixels::TintTexels(from, to, count, tint);
  } else {
    std::memcpy(to, from, std::size_t(count) * sizeof(std::uint32_t));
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

void SpriteJob::DrawPlain(const RasterTarget& target, int rowBegin, int rowEnd,
                          std::vector<std::uint32_t>& scratch) const {
  int xoff, yoff;
  PlainOffsets(xoff, yoff);
  int from = clip.left(), to = clip.right() + 1;
  // Texel columns stay inside the image.
  from = std::max(from, -xoff);
  to = std::min(to, imageWidth - xoff);
  if (from >= to) return;
  const int n = to - from;
  // A tinted image is the region alone, here inside its repeated edges.
  const bool tinted = tint != 0x00FFFFFFu, ready = tinted && padded, tintNow = tinted && !padded;
  if (tintNow) scratch.resize(std::size_t(n));
  for (int y = rowBegin; y < rowEnd; ++y) {
    const int sy = yoff + y;
    if (sy < 0 || sy >= imageHeight) continue;
    const std::uint32_t* row;
    if (ready) {
      row = padded + long(sy + 1) * (imageWidth + 2) + 1 + xoff + from;
    } else {
      row = ImageRow(sy) + xoff + from;
    }
    if (tintNow) {
      CopyTexels(row, scratch.data(), n);
      row = scratch.data();
    }
    BlendSpan(target.bits + y * target.stride + from, row, n, std::uint32_t(alpha));
  }
}

QRect SpriteJob::TexelReach(int rowBegin, int rowEnd) const {
  // Texel positions at the corners of the rows' part of the bounds, and
  // the filter's neighbours around them.
  double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double cx = ((corner & 1) ? bounds.right() + 1 : bounds.left()) + 0.5;
    const double cy = ((corner & 2) ? rowEnd : rowBegin) + 0.5;
    const double u = m11 * cx + m21 * cy + dx, v = m12 * cx + m22 * cy + dy;
    minU = std::min(minU, u), maxU = std::max(maxU, u), minV = std::min(minV, v), maxV = std::max(maxV, v);
  }
  return QRect(QPoint(int(std::floor(minU)) - 2, int(std::floor(minV)) - 2),
               QPoint(int(std::floor(maxU)) + 2, int(std::floor(maxV)) + 2));
}

void SpriteJob::DrawTransformed(const RasterTarget& target, int rowBegin, int rowEnd,
                                std::vector<std::uint32_t>& scratch) const {
  // The texels these rows read, the edge ones repeated one texel beyond
  // the source rectangle (QPainter holds samples inside it).
  const QRect around = source.adjusted(-1, -1, 1, 1);
  pixels::TransformedRows rows;
  if (padded) {
    rows.texels = {padded, around.width(), around.left(), around.top(), around.right(), around.bottom()};
  } else {
    QRect window = TexelReach(rowBegin, rowEnd) & around;
    if (window.width() < 2 || window.height() < 2) window = around;
    const int w = window.width();
    scratch.resize(std::size_t(w) * std::size_t(window.height()));
    const int inner0 = std::max(window.left(), source.left()), inner1 = std::min(window.right(), source.right());
    for (int y = window.top(); y <= window.bottom(); ++y) {
      const std::uint32_t* from = ImageRow(std::clamp(y, source.top(), source.bottom()));
      std::uint32_t* to = scratch.data() + std::size_t(y - window.top()) * std::size_t(w);
      if (inner0 <= inner1) CopyTexels(from + inner0, to + (inner0 - window.left()), inner1 - inner0 + 1);
      if (window.left() < source.left()) to[0] = to[source.left() - window.left()];
      if (window.right() > source.right()) to[w - 1] = to[source.right() - window.left()];
    }
    rows.texels = {scratch.data(), w, window.left(), window.top(), window.right(), window.bottom()};
  }
  rows.left = bounds.left(), rows.right = bounds.right();
  rows.clipLeft = clip.left(), rows.clipRight = clip.right();
  rows.l1 = source.left(), rows.l2 = source.right(), rows.t1 = source.top(), rows.t2 = source.bottom();
  rows.m11 = m11, rows.m12 = m12, rows.m21 = m21, rows.m22 = m22, rows.dx = dx, rows.dy = dy;
  rows.turned = kind == kTurned;
  // QPainter fetches turned images with 1/16 weights, but for strong
  // magnification (and a turn too small to step) with 1/256.
  const int fdy = int(m12 * kFixed);
  rows.coarse = fdy != 0 && std::abs(m11) >= 0.125 && std::abs(m22) >= 0.125;
  rows.alpha = std::uint32_t(alpha);
  pixels::DrawTransformedRows(rows, target.bits, target.stride, target.width, rowBegin, rowEnd);
}

void SpriteJob::DrawBatch(const RasterTarget& target, int rowBegin, int rowEnd) const {
  const int left = clip.left(), right = clip.right() + 1;
  for (int i = 0; i < itemCount; ++i) {
    const BatchItem& item = items[i];
    const int y0 = std::max(rowBegin, item.y), y1 = std::min(rowEnd, item.y + item.height);
    const int x0 = std::max(left, item.x), x1 = std::min(right, item.x + item.width);
    if (y0 >= y1 || x0 >= x1) continue;
    // Rows that end where the picture does can be blended in whole eights:
    // past its end the picture is clear.
    const bool whole = x1 == item.x + item.width && x0 + ((x1 - x0 + 7) & ~7) <= target.width;
    pixels::BlendPicture(target.bits + long(y0) * target.stride + x0, target.stride,
                         item.texels + long(y0 - item.y) * item.stride + (x0 - item.x), item.stride, x1 - x0, y1 - y0,
                         item.tint, item.alpha, whole);
  }
}

}  // namespace spritekern
