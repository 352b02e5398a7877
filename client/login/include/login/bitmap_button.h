// The skinned push button: pictures from one image strip, one picture per
// state (normal, pushed, mouse-over-or-focus, disabled), key colour as mask.
// With auto-size the button takes the size of one picture; with hover the
// hover picture follows the mouse (otherwise it shows while focused).
#pragma once
#include <QPixmap>
#include <QPushButton>
#include <vector>

class CBitmapButton : public QPushButton {
 public:
  enum Slot { kNormal = 0, kPushed = 1, kFocusOrHover = 2, kDisabled = 3 };
  enum ExtendedStyle { kHover = 0x1, kAutoSize = 0x2 };

  explicit CBitmapButton(const QString& text = {}, QWidget* parent = nullptr);

  void SetExtendedStyle(int style) { style_ = style; }
  int ExtendedStyle() const { return style_; }

  // Cuts `strip` into pictures `pictureWidth` wide (0: as wide as the strip
  // is high; no pictures when the strip or the width is unusable) and makes
  // them the button's image list.
  void SetImageList(const QImage& strip, int pictureWidth);
  int ImageCount() const { return int(images_.size()); }
  QSize ImageSize() const { return imageSize_; }
  // -1 leaves a slot unset; unset slots draw the normal picture.
  void SetImageIndex(Slot slot, int index) {
    slots_[slot] = index;
    update();
  }
  int ImageIndex(Slot slot) const { return slots_[slot]; }
  // Auto-size: resizes the button to one picture (keeps its position).
  void SizeToImage();

  // The picture index the button would draw now (-1: nothing).
  int CurrentImage() const;
  bool IsHovered() const { return hovered_; }
  // The picture at `index` with its mask applied, for tests and screenshots.
  const QPixmap* Image(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::vector<QPixmap> images_;
  QSize imageSize_;
  int slots_[4] = {-1, -1, -1, -1};
  int style_ = 0;
  bool hovered_ = false;
};
