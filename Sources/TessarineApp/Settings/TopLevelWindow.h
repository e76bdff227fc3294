// The frame the settings and log windows share: their content edge to edge,
// their size, their place in the middle of the primary screen, the keys that
// close them (Escape, Ctrl+W), and how they come to the front.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QKeySequence>

class QWidget;

namespace tessarine::TopLevelWindow {

// Lays `content` out to fill `window` (which takes ownership of it), resizes
// the window to `width` x `height` and centres it on the primary screen's
// available area (left where it is without a screen). Escape (when no widget
// inside takes it) and Ctrl+W close the window. Main thread.
void frame(QWidget& window, QWidget* content, int width, int height);

// Keys that run an action anywhere in `window` (the tray menu's entries,
// which show their keys there), replacing those set before. Main thread; an
// action may replace them while it runs.
void setShortcuts(QWidget& window,
                  const std::vector<std::pair<QKeySequence, std::function<void()>>>& shortcuts);

// Shows the window (restoring it when minimized), raises it and gives it the
// keyboard focus. Main thread.
void bringToFront(QWidget& window);

}  // namespace tessarine::TopLevelWindow
