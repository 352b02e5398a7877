/*
 * A button drawn wholly from four pixmaps, one for each state, and repainted when a new set is
 * loaded.
 */
#include "update/bitmap_button.h"

#include <QPainter>

namespace update {

namespace {
enum BitmapIndex { kNormal = 0, kPressed = 1, kFocused = 2, kDisabled = 3 };
}

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void CBitmapButton::LoadBitmaps(std::array<QPixmap, 4> bitmaps) {
  bitmaps_ = std::move(bitmaps);
  update();
}

QSize CBitmapButton::sizeHint() const { return bitmaps_[kNormal].isNull() ? QSize(16, 16) : bitmaps_[kNormal].size(); }

// The order decides when states overlap: a disabled button never looks pressed, and a pressed one
// that also has the focus shows the pressed bitmap.
const QPixmap& CBitmapButton::CurrentBitmap() const {
  if (!isEnabled()) return bitmaps_[kDisabled];
  if (isDown()) return bitmaps_[kPressed];
  if (hasFocus()) return bitmaps_[kFocused];
  return bitmaps_[kNormal];
}

void CBitmapButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, CurrentBitmap());
}

}  // namespace update
