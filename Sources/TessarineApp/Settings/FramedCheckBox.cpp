#include "TessarineApp/Settings/FramedCheckBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "TessarineApp/Settings/UiColors.h"

namespace tessarine {

FramedCheckBox::FramedCheckBox(QWidget* parent) : QCheckBox(parent) {}

void FramedCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    // On the box's outermost pixels, where the style draws its outline; in
    // the focus colour while the box has the keyboard, as the row buttons.
    painter.setPen(
        QPen(hasFocus() ? UiColors::focusFrame(palette()) : UiColors::edge(palette()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace tessarine
