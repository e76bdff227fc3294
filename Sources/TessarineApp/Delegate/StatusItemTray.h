// Shows the status item in the desktop's tray. A tray shows no text, so the
// warning mark becomes a badge painted on the icon and a line in the tooltip.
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

  private:
    void refreshIcon();
    void rebuildMenu();

    StatusItem& model_;
    // A child of this object.
    QSystemTrayIcon* tray_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace tessarine
