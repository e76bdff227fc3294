// The application's own icon: drawn once as an SVG, shipped in the resource
// bundle and installed into the hicolor icon theme under the same name as the
// desktop entry.
#pragma once

#include <QIcon>

namespace tessarine {

class Resources;

namespace AppIcon {

// The icon's name in the icon theme and the desktop entry's file name without
// ".desktop"; do not change (installed files and launchers refer to it).
inline constexpr const char* kName = "org.tessarine.Tessarine";

// The bundled SVG, else the icon theme's icon of that name (an install whose
// bundle lost the file); null when neither exists. Main thread.
QIcon load(Resources& resources);

}  // namespace AppIcon
}  // namespace tessarine
