// The Limitations pane: what moving windows between desktops needs from the
// window manager, and a read-only command that checks for it.
#pragma once

#include <QString>
#include <QWidget>

namespace tessarine {

// Main thread. Reads nothing but the string catalog; built afresh each time
// its tab is chosen.
class LimitationsView : public QWidget {
    Q_OBJECT

  public:
    // Shown between the fourth and the fifth step. It only reads what the
    // window manager announces on the root window.
    static constexpr const char* kCheckCommand =
        "xprop -root _NET_SUPPORTED | grep -E '_NET_WM_DESKTOP|_NET_NUMBER_OF_DESKTOPS'";

    explicit LimitationsView(QWidget* parent = nullptr);

    // The guide's address when the catalog's text is an absolute http(s)
    // URL; empty otherwise (the guide button is then left out).
    static QString guideURL(const QString& text);
};

}  // namespace tessarine
