// The status item as the delegate sees it: its image, its title (the warning
// mark) and its menu. A plain model, so that tests inspect what the user would
// see; StatusItemTray shows it in the desktop's tray.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QObject>

namespace tessarine {

struct StatusItemImage {
    // "MenuBarIcon" when the bundled picture loaded, else the stand-in symbol's name.
    std::string name;
    QIcon icon;
    std::string accessibilityDescription;
    // Drawn in the panel's own colour where the desktop supports that.
    bool isTemplate = false;
    // Points, both sides.
    int size = 0;
};

struct StatusMenuEntry {
    std::string title;
    // The key pressed with the command modifier, e.g. ",".
    std::string keyEquivalent;
    std::function<void()> action;
};

// Main thread only. Owned by the delegate for the life of the process.
class StatusItem final : public QObject {
    Q_OBJECT

  public:
    explicit StatusItem(QObject* parent = nullptr) : QObject(parent) {}

    // " ⚠" while a problem is flagged, "" otherwise.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // What the mark stands for, one text per flagged problem (a flagged
    // problem without a text of its own is left out); empty without a mark.
    const std::vector<std::string>& problems() const { return problems_; }
    void setProblems(std::vector<std::string> problems);

    const std::optional<StatusItemImage>& image() const { return image_; }
    void setImage(std::optional<StatusItemImage> image);

    const std::vector<StatusMenuEntry>& menu() const { return menu_; }
    // `rightToLeft`: the titles' language is written right to left, so the
    // menu is laid out mirrored.
    void setMenu(std::vector<StatusMenuEntry> menu, bool rightToLeft = false);
    bool isMenuRightToLeft() const { return menuRightToLeft_; }

    // What choosing the entry does; an index past the menu does nothing.
    void activateMenuEntry(std::size_t index) const;

  signals:
    void titleChanged();
    void problemsChanged();
    void imageChanged();
    void menuChanged();

  private:
    std::string title_;
    std::vector<std::string> problems_;
    std::optional<StatusItemImage> image_;
    std::vector<StatusMenuEntry> menu_;
    bool menuRightToLeft_ = false;
};

}  // namespace tessarine
