// The colours the settings and log windows give meaning to, one place for
// every pane (and the log list) so that a problem looks the same everywhere.
#pragma once

#include <QColor>

namespace tessarine::UiColors {

// Problem texts (Status tab) and error and fault lines (log window): the
// system red.
inline QColor problem() {
    return QColor(0xD7, 0x26, 0x1E);
}

// Warnings that are not failures (the Limitations warning title): orange.
inline QColor warning() {
    return QColor(0xE6, 0x7E, 0x00);
}

}  // namespace tessarine::UiColors
