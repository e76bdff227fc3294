// Names and icons of applications by bundle identifier (on X11 the WM_CLASS
// class), for the settings panes' window rows. Every answer, the fallback
// for an unknown application included, is cached for the life of the process.
#pragma once

#include <string>

#include <QPixmap>
#include <QString>

namespace tessarine::AppCatalog {

// The application's name from its desktop entry (in the interface language
// chosen at the first lookup, else the system's), else the bundle identifier
// itself. Never empty unless the
// identifier is. Main thread; needs a QGuiApplication and the platform
// installed in AppEnvironment (for the preferred languages).
QString displayName(const std::string& bundleId);

// A 16 x 16 (device-independent) image of the application's icon, else the
// generic application icon. Repeated calls return copies of one cached
// pixmap (same cacheKey); callers only draw it. Main thread; needs a
// QApplication.
QPixmap icon(const std::string& bundleId);

}  // namespace tessarine::AppCatalog
