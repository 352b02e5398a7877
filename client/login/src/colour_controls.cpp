/*
 * Draws a check box whose caption has a colour of its own, and gives a list box its text and
 * background colours through the palette. Painting the check box splits the widget into a square
 * and a caption area, then draws the square in the current style and the caption in the system
 * font. The tick is kept in checked_, which the mouse release flips and the next paint reads.
 */
#include "login/colour_controls.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

CGXCheckButton::CGXCheckButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  // No background of its own: the dialog's skin shows through.
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAutoFillBackground(false);
}

QSize CGXCheckButton::sizeHint() const {
  // The square is as wide as the font is high, with a gap of 5 before the caption: height 16 and a
  // text 40 wide give 61 by 16.
  QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  return {fm.height() + 5 + fm.horizontalAdvance(text()), fm.height()};
}

void CGXCheckButton::LayoutItem(const QRect& item, int h, QRect& square, QRect& caption) const {
  // The halved difference is taken off both ends, so an odd one leaves an extra row: item height
  // 20 with h 16 gives 16 rows, 21 gives 17. With h above the item height d can be negative, and
  // the square then reaches past the item.
  int d = (item.height() - h) / 2;
  int top = item.top() + d;
  int bottom = item.top() + item.height() - d;  // exclusive
  int rows = bottom - top;
  if (buttonStyle_ & kLeftText) {
    // For an item at 0, 100 wide, with h 16, the square starts at 84 and the caption is 79 wide;
    // in the other branch the caption starts at 21 and is 79 wide as well.
    int squareLeft = item.left() + item.width() - h;
    square = QRect(squareLeft, top, h, rows);
    caption = QRect(item.left(), top, squareLeft - 5 - item.left(), rows);
  } else {
    square = QRect(item.left(), top, h, rows);
    int captionLeft = item.left() + h + 5;
    caption = QRect(captionLeft, top, item.left() + item.width() - captionLeft, rows);
  }
}

void CGXCheckButton::DrawCheckBox(QPainter& painter, const QRect& rect) {
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = rect;
  // Both bits are cleared first so that exactly one of them is set, from checked_.
  option.state &= ~(QStyle::State_On | QStyle::State_Off);
  option.state |= checked_ ? QStyle::State_On : QStyle::State_Off;
  if (!isEnabled()) option.state &= ~QStyle::State_Enabled;
  if (buttonStyle_ & kFlat) option.features |= QStyleOptionButton::Flat;
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
}

void CGXCheckButton::DrawCaption(QPainter& painter, const QRect& rect) {
  QString caption = text().left(4095);
  int align = Qt::AlignVCenter | Qt::TextSingleLine;
  // Centring is tested first and so wins over right alignment.
  if (buttonStyle_ & kCentre)
    align |= Qt::AlignHCenter;
  else if (buttonStyle_ & kRight)
    align |= Qt::AlignRight;
  else
    align |= Qt::AlignLeft;
  painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  painter.setPen(captionColour_);
  painter.drawText(rect, align, caption);
}

void CGXCheckButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setBackgroundMode(Qt::TransparentMode);
  QRect square, caption;
  LayoutItem(rect(), QFontMetrics(font()).height(), square, caption);
  DrawCheckBox(painter, square);
  DrawCaption(painter, caption);
}

void CGXCheckButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QAbstractButton::mousePressEvent(event);
}

void CGXCheckButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    // Flipped before the base class runs, because that emits clicked() and connected code should
    // find the new state.
    checked_ = !checked_;
    update();
  }
  QAbstractButton::mouseReleaseEvent(event);
}

CGXListBox::CGXListBox(QWidget* parent) : QListWidget(parent) { ApplyColours(); }

void CGXListBox::SetTextColour(QColor colour) {
  text_ = colour;
  ApplyColours();
}

void CGXListBox::ApplyColours() {
  // Starts from the current palette so that the other colour roles keep their values.
  QPalette p = palette();
  p.setColor(QPalette::Text, text_);
  p.setColor(QPalette::Base, background_);
  setPalette(p);
}
