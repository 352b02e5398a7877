/*
 * Holds a skin picture in memory and paints it with one colour left out. CGXImage::Create copies
 * the bitmap to a surface suited to the target device and prepares a version masked for the usual
 * key colour. Draw scales that version into the stored rectangle, or builds another mask from the
 * surface when a different colour is asked for.
 */
#include "login/gx_image.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

bool CMemDC::Create(const QPaintDevice* compatible, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // A display-compatible surface: 32-bit, or 16-bit on a shallow device; for
  // a translucent window 32-bit with alpha, starting clear, so that what is
  // never painted on it shows through the window.
  const auto* widget = dynamic_cast<const QWidget*>(compatible);
  // Read once, here: the window must have the attribute before Create, or its surface gets no
  // alpha. A null device gives plain 32-bit.
  const bool translucent = widget && widget->testAttribute(Qt::WA_TranslucentBackground);
  QImage::Format format = translucent ? QImage::Format_ARGB32_Premultiplied
                          : compatible && compatible->depth() > 0 && compatible->depth() <= 16 ? QImage::Format_RGB16
                                                                                               : QImage::Format_RGB32;
  surface_ = QImage(width, height, format);
  if (surface_.isNull()) return false;
  surface_.fill(translucent ? Qt::transparent : Qt::black);
  width_ = width;
  height_ = height;
  return true;
}

namespace {

// The bitmap with `transparent` pixels at alpha 0, everything else opaque.
QImage MaskColour(const QImage& source, QRgb transparent) {
  // This format has one 32-bit word per pixel, which lets the rows below be read as QRgb.
  QImage out = source.convertToFormat(QImage::Format_ARGB32);
  // Alpha takes no part in the comparison: with key 0x00FF00FF a pixel 0xFFFF00FF becomes 0, while
  // 0xFF102030 stays as it is.
  const QRgb key = transparent & 0x00FFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = (row[x] & 0x00FFFFFF) == key ? 0u : (row[x] | 0xFF000000u);
  }
  return out;
}

}  // namespace

bool CGXImage::Create(const QPaintDevice* compatible, const QImage& bitmap, const EdgeRect& destination) {
  rect_ = destination;
  if (bitmap.isNull() || !memDC_.Create(compatible, bitmap.width(), bitmap.height())) return false;
  {
    // The inner scope ends this painter before the surface is read for the mask.
    QPainter p(&memDC_.Surface());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, bitmap);
  }
  masked_ = MaskColour(memDC_.Surface(), kKeyColour);
  return true;
}

void CGXImage::Draw(QPainter& target, QRgb transparent) const {
  if (IsEmpty() || rect_.Width() <= 0 || rect_.Height() <= 0) return;
  // Either choice yields a QImage value that lives as long as the reference; taking masked_ only
  // shares its pixels.
  const QImage& picture =
      (transparent & 0x00FFFFFF) == (kKeyColour & 0x00FFFFFF) ? masked_ : MaskColour(memDC_.Surface(), transparent);
  target.save();
  // Smoothing would mix masked and opaque pixels into a half-transparent fringe along the outline.
  target.setRenderHint(QPainter::SmoothPixmapTransform, false);
  target.setCompositionMode(QPainter::CompositionMode_SourceOver);
  target.drawImage(QRect(rect_.left, rect_.top, rect_.Width(), rect_.Height()), picture);
  target.restore();
}

void CGXImage::Draw(QImage& target, QRgb transparent) const {
  if (IsEmpty()) return;
  QPainter p(&target);
  Draw(p, transparent);
}
