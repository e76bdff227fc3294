/*
 * Loads the application icon from the SVG in the resource bundle when that file exists and draws,
 * otherwise asks the icon theme for the icon of the same name, which may be null.
 */
#include "TessarineApp/System/AppIcon.h"

#include <QFileInfo>
#include <QString>

#include "Platform/Resources.h"

namespace tessarine::AppIcon {

QIcon load(Resources& resources) {
    if (const auto bundle = resources.resourceBundle(kResourceBundleName)) {
        const QString path =
            QString::fromStdString((*bundle / (std::string(kName) + ".svg")).string());
        // QIcon accepts any path and fails only when painted: check first.
        if (QFileInfo(path).isFile()) {
            QIcon icon(path);
            // An SVG icon may list no fixed sizes, so rendering 16x16 is the second proof that it
            // draws.
            if (!icon.availableSizes().isEmpty() || !icon.pixmap(16, 16).isNull()) {
                return icon;
            }
        }
    }
    return QIcon::fromTheme(QString::fromLatin1(kName));
}

}  // namespace tessarine::AppIcon
