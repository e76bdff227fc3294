// Shows the status item in the desktop's tray. A tray shows no text, so the
// warning mark becomes a badge painted on the icon, and the tooltip names the
// problems behind it.
#pragma once

#include <memory>

#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace tessarine {

class StatusItem;

// Main thread only. Follows the model until either is destroyed; the model
// must outlive the view.
class StatusItemTray final : public QObject {
    Q_OBJECT

  public:
    explicit StatusItemTray(StatusItem& model, QObject* parent = nullptr);
    ~StatusItemTray() override;

    // The menu a left click opens (a right click opens the tray's context
    // menu, built alike); replaced whenever the model's menu changes.
    QMenu* clickMenu() const;

  private:
    void refreshIcon();
    std::unique_ptr<QMenu> buildMenu();
    void rebuildMenu();

    StatusItem& model_;
    // A child of this object.
    QSystemTrayIcon* tray_;
    std::unique_ptr<QMenu> contextMenu_;
    std::unique_ptr<QMenu> clickMenu_;
};

}  // namespace tessarine
