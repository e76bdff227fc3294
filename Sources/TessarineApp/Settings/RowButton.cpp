/*
 * Return and Enter, with no modifier but the keypad flag, click the button once per press, and
 * while it has focus a 2-pixel rounded frame in the focus colour is drawn over the style's own
 * painting.
 */
#include "TessarineApp/Settings/RowButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "TessarineApp/Settings/UiColors.h"

namespace tessarine {

RowButton::RowButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
}

void RowButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void RowButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(UiColors::focusFrame(palette()), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so the 2-pixel pen, which is centred on the path, stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

}  // namespace tessarine
