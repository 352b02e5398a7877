/*
 * Draws a push button from a strip of equally wide pictures and nothing else. SetImageList cuts
 * the strip and makes its key-coloured pixels transparent; painting then picks a picture from the
 * button's present state and draws it at the top left corner. Because the choice is made at paint
 * time, the enter and leave events just note the hover state and ask for a repaint.
 */
#include "login/bitmap_button.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QPainter>
#include "login/gx_image.h"

CBitmapButton::CBitmapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setAttribute(Qt::WA_Hover, true);
  setAutoDefault(false);
  setFlat(true);
}

void CBitmapButton::SetImageList(const QImage& strip, int pictureWidth) {
  images_.clear();
  imageSize_ = {};
  if (strip.isNull()) return;
  // As the image-list loader does: width 0 means square pictures.
  if (pictureWidth == 0) pictureWidth = strip.height();
  if (pictureWidth <= 0) return;
  QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) row[x] = IsKeyColour(row[x]) ? 0u : (row[x] | 0xFF000000u);
  }
  // An image list takes as many whole pictures as the strip holds.
  int count = argb.width() / pictureWidth;
  // Columns left over at the right are dropped: a strip 100 pixels wide with a picture width of 30
  // gives three pictures.
  for (int i = 0; i < count; ++i)
    images_.push_back(QPixmap::fromImage(argb.copy(i * pictureWidth, 0, pictureWidth, argb.height())));
  if (count > 0) imageSize_ = QSize(pictureWidth, argb.height());
  update();
}

void CBitmapButton::SizeToImage() {
  if (imageSize_.isValid() && !imageSize_.isEmpty()) resize(imageSize_);
}

// The pointer leads into images_, so it must not be kept across a SetImageList call.
const QPixmap* CBitmapButton::Image(int index) const {
  if (index < 0 || index >= int(images_.size())) return nullptr;
  return &images_[std::size_t(index)];
}

// Disabled wins over pushed, and pushed over hover or focus. A slot of -1 falls back to the normal
// picture; if that is -1 as well, Image returns null and paintEvent draws nothing.
int CBitmapButton::CurrentImage() const {
  int image = -1;
  if (!isEnabled())
    image = slots_[kDisabled];
  else if (isDown())
    image = slots_[kPushed];
  else if ((style_ & kHover) ? hovered_ : hasFocus())
    image = slots_[kFocusOrHover];
  if (image == -1) image = slots_[kNormal];
  return image;
}

QSize CBitmapButton::sizeHint() const {
  if ((style_ & kAutoSize) && imageSize_.isValid() && !imageSize_.isEmpty()) return imageSize_;
  return QPushButton::sizeHint();
}

void CBitmapButton::paintEvent(QPaintEvent*) {
  // Nothing but the picture: a button without pictures draws nothing.
  const QPixmap* picture = Image(CurrentImage());
  if (!picture) return;
  QPainter p(this);
  p.drawPixmap(0, 0, *picture);
}

void CBitmapButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void CBitmapButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}
