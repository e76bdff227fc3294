// The frame the settings and log windows share: their content edge to edge,
// their size, their place in the middle of the primary screen, the keys that
// close them (Escape, Ctrl+W), and how they come to the front.
#pragma once

class QWidget;

namespace tessarine::TopLevelWindow {

// Lays `content` out to fill `window` (which takes ownership of it), resizes
// the window to `width` x `height` and centres it on the primary screen's
// available area (left where it is without a screen). Escape (when no widget
// inside takes it) and Ctrl+W close the window. Main thread.
void frame(QWidget& window, QWidget* content, int width, int height);

// Shows the window (restoring it when minimized), raises it and gives it the
// keyboard focus. Main thread.
void bringToFront(QWidget& window);

}  // namespace tessarine::TopLevelWindow
