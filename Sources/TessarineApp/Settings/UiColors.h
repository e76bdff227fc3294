// The colours the settings and log windows give meaning to, one place for
// every pane (and the log list) so that a problem looks the same everywhere.
// Each is worked out from the palette it is drawn on, so that it reads on the
// light and dark themes alike.
#pragma once

#include <initializer_list>

#include <QColor>
#include <QPalette>

namespace tessarine::UiColors {

// The contrast ratio of two colours, 1 (same luminance) to 21 (black on
// white), as the usual accessibility guidelines compute it.
double contrast(const QColor& a, const QColor& b);

// `hue` as it is when it reaches `minimum` contrast on every background, else
// made darker (light backgrounds) or lighter (dark ones) in its own hue until
// it does.
QColor readable(const QColor& hue, std::initializer_list<QColor> backgrounds, double minimum);

// Problem texts (Status tab) and error and fault lines (log window): red that
// reads as text (4.5:1) on the palette's window and list backgrounds.
QColor problem(const QPalette& palette);

// Warnings that are not failures (the Limitations warning title): orange that
// reads as text on the same backgrounds.
QColor warning(const QPalette& palette);

// The edge of a control that draws its own (a check box's box): the plainest
// shade of the list background that stands out (3:1) from the window and
// list backgrounds.
QColor edge(const QPalette& palette);

// The keyboard focus frame of the controls that draw their own: the
// palette's highlight where it stands out (3:1) from the list background,
// else the text colour.
QColor focusFrame(const QPalette& palette);

}  // namespace tessarine::UiColors
