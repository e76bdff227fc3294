// The status item model: stores what the tray shows and tells the tray view.
#include "TessarineApp/Delegate/StatusItem.h"

#include <utility>

namespace tessarine {

void StatusItem::setTitle(std::string title) {
    title_ = std::move(title);
    emit titleChanged();
}

void StatusItem::setProblems(std::vector<std::string> problems) {
    problems_ = std::move(problems);
    emit problemsChanged();
}

void StatusItem::setImage(std::optional<StatusItemImage> image) {
    image_ = std::move(image);
    emit imageChanged();
}

void StatusItem::setMenu(std::vector<StatusMenuEntry> menu, bool rightToLeft) {
    menu_ = std::move(menu);
    menuRightToLeft_ = rightToLeft;
    emit menuChanged();
}

void StatusItem::activateMenuEntry(std::size_t index) const {
    if (index < menu_.size() && menu_[index].action) {
        // A copy: the action may rebuild the menu.
        const auto action = menu_[index].action;
        action();
    }
}

}  // namespace tessarine
