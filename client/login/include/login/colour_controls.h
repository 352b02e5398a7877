// Two colour-managed controls of the skin set. The login and registration
// dialogs use standard check boxes; these are for skins that attach them.
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QListWidget>

// A check box drawn by itself: a check square and a one-line caption in the
// caption colour over a transparent background.
class CGXCheckButton : public QAbstractButton {
 public:
  // Button styles that change the drawing, as the check box styles do.
  enum Style { kLeftText = 0x1, kFlat = 0x2, kCentre = 0x4, kRight = 0x8 };

  explicit CGXCheckButton(const QString& text = {}, QWidget* parent = nullptr);

  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked) {
    checked_ = checked;
    update();
  }
  bool IsPressed() const { return pressed_; }
  void SetButtonStyle(int style) {
    buttonStyle_ = style;
    update();
  }
  int ButtonStyle() const { return buttonStyle_; }
  void SetCaptionColour(QColor colour) {
    captionColour_ = colour;
    update();
  }
  QColor CaptionColour() const { return captionColour_; }
  bool TransparentBackground() const { return transparent_; }

  // The square and the caption rectangle for an item rectangle, laid out
  // for a font of height `fontHeight`.
  void LayoutItem(const QRect& item, int fontHeight, QRect& square, QRect& caption) const;

  QSize sizeHint() const override;

 protected:
  virtual void DrawCheckBox(QPainter& painter, const QRect& rect);
  virtual void DrawCaption(QPainter& painter, const QRect& rect);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool checked_ = false;
  bool pressed_ = false;
  bool transparent_ = true;
  QColor captionColour_ = QColor(255, 255, 255);
  int buttonStyle_ = 0;
};

// A list box with its own text and background colours.
class CGXListBox : public QListWidget {
 public:
  explicit CGXListBox(QWidget* parent = nullptr);
  void SetTextColour(QColor colour);
  QColor TextColour() const { return text_; }
  QColor BackgroundColour() const { return background_; }

 private:
  void ApplyColours();
  QColor text_ = QColor(0, 0, 0);
  QColor background_ = QColor(255, 255, 255);
};
