// The Status pane: a live, read-only picture of what the runtime publishes in
// AppState (problems first, then window manager access, capture, the last
// restore with the windows it could not place, desktops), and the button that
// opens the log window.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace tessarine {

class AppState;

// Main thread. Redraws on every published change of `state`, which must
// outlive it. Built afresh each time its tab is chosen, so the failed-window
// list starts collapsed.
class StatusSettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit StatusSettingsView(AppState& state, QWidget* parent = nullptr);

    bool isFailedExpanded() const { return failedExpanded_; }

    // "applied/matched" of the last restore, "-" before the first.
    QString lastApplyValue() const;
    // The last healthy capture relative to now, "-" when unknown.
    QString lastHealthyCaptureValue() const;

  private:
    void render();
    void renderFailedWindows();

    AppState& state_;
    bool failedExpanded_ = false;

    QWidget* criticalSection_;
    QLabel* criticalText_;
    QWidget* captureSection_;
    QLabel* captureText_;
    QWidget* captureFailureSection_;
    QLabel* captureFailureText_;
    QWidget* loginSection_;
    QLabel* loginText_;
    QPushButton* loginButton_;
    QLabel* accessibilityLabel_;
    QLabel* accessibilityValue_;
    // What the window manager lacks, while access is missing for that.
    QLabel* accessibilityExplanation_;
    QWidget* accessibilityExplanationRow_;
    QWidget* accessibilityButtonRow_;
    QPushButton* accessibilityButton_;
    QLabel* captureHealthLabel_;
    QLabel* captureHealthValue_;
    QWidget* lastHealthyRow_;
    QLabel* lastHealthyLabel_;
    QLabel* lastHealthyValue_;
    QLabel* trackedLabel_;
    QLabel* trackedValue_;
    QLabel* lastApplyLabel_;
    QLabel* lastApplyValue_;
    QWidget* failedRow_;
    QToolButton* failedDisclosure_;
    QWidget* failedList_;
    QLabel* spaceLabel_;
    QLabel* spaceValue_;
    QPushButton* showLogsButton_;
};

}  // namespace tessarine
