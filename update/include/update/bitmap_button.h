// A button drawn from four bitmaps: normal, pressed, focused, disabled.
#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <array>

namespace update {

class CBitmapButton : public QAbstractButton {
 public:
  explicit CBitmapButton(QWidget* parent = nullptr);
  void LoadBitmaps(std::array<QPixmap, 4> bitmaps);
  QSize sizeHint() const override;
  // The bitmap the button shows now (for painting and tests).
  const QPixmap& CurrentBitmap() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<QPixmap, 4> bitmaps_;
};

// The program's own bitmaps, drawn in code: 1009–1012 (close, 46 x 20) and
// 1017–1020 (minimise, 38 x 20), each normal, pressed, focused, disabled;
// and the window icon 1007: the installation's program icon when the
// application has one, else drawn.
std::array<QPixmap, 4> CloseButtonBitmaps();
std::array<QPixmap, 4> MinimizeButtonBitmaps();
QIcon UpdateIcon();

}  // namespace update
