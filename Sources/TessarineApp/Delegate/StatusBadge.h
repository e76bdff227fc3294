// The warning mark drawn onto an icon: where no text can be shown beside the
// application's icon (a tray, a taskbar entry), a problem shows as a badge.
#pragma once

#include <QIcon>

namespace tessarine::StatusBadge {

// `icon` with a warning triangle over its lower right quarter (only the
// triangle when `icon` is null). Main thread (paints).
QIcon badged(const QIcon& icon);

}  // namespace tessarine::StatusBadge
