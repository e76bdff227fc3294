// Owns the log window, which shows the application's own log lines.
#pragma once

#include <memory>

class QWidget;

namespace tessarine {

class LogViewerView;

// Main thread only. Created by the delegate on first use and kept for the
// life of the process. The constructor builds the window (720 x 460,
// centred, titled in the interface language of that moment) around a new
// log viewer without showing it; the viewer reads the log each time the
// window comes on screen. `retranslate` redraws title and texts in the
// interface language of now.
class LogWindowController {
  public:
    LogWindowController();
    ~LogWindowController();
    LogWindowController(const LogWindowController&) = delete;
    LogWindowController& operator=(const LogWindowController&) = delete;

    QWidget* window() const { return window_.get(); }
    LogViewerView* view() const { return view_; }

    // Shows the window, raises it and gives it the keyboard focus.
    void showWindow();
    // Title, texts and reading direction in the current interface language.
    void retranslate();

  private:
    std::unique_ptr<QWidget> window_;
    // Owned by the window.
    LogViewerView* view_;
};

}  // namespace tessarine
