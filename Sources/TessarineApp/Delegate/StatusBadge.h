// The warning mark drawn onto an icon: where no text can be shown beside the
// application's icon (a tray, a taskbar entry), a problem shows as a badge.
#pragma once

#include <QIcon>

namespace tessarine::StatusBadge {

// `icon` with a solid dot in the problem colour over its lower trailing
// quarter, ringed in white so that it stands out on the icon and on any
// panel (only the dot when `icon` is null). Drawn afresh for each size a
// tray or taskbar asks for, so that it reads at 16 pixels as at 64. Main
// thread (paints).
QIcon badged(const QIcon& icon);

}  // namespace tessarine::StatusBadge
