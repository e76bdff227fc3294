// The catalog's caches over one index of desktop entries, built on first use.
// The index is not refreshed: like the answers themselves, what the desktop
// held at the first lookup stays for the rest of the process.
#include "TessarineApp/Catalog/AppCatalog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>

#include "TessarineApp/Catalog/DesktopEntryIndex.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Runtime/AppEnvironment.h"

namespace tessarine::AppCatalog {

namespace {

constexpr int kIconPoints = 16;

// The interface language the user chose, then the system's languages: an
// entry's Name in the first of them that it translates.
std::vector<std::string> nameLanguages() {
    std::vector<std::string> languages;
    if (!AppEnvironment::isInstalled()) {
        return languages;
    }
    const AppLanguage chosen = Localized::languageOverride();
    if (chosen != AppLanguage::system) {
        languages.emplace_back(chosen.rawValue());
    }
    for (std::string& language : AppEnvironment::platform().resources.preferredLanguages()) {
        languages.push_back(std::move(language));
    }
    return languages;
}

const DesktopEntryIndex& index() {
    static const DesktopEntryIndex entries = DesktopEntryIndex::build(
        DesktopEntryIndex::standardFolders(), nameLanguages(),
        [](const std::string& line) { TessarineLog::app().log("%{public}s", {line}); });
    return entries;
}

QHash<QString, QString>& nameCache() {
    static QHash<QString, QString> cache;
    return cache;
}

QHash<QString, QPixmap>& iconCache() {
    static QHash<QString, QPixmap> cache;
    return cache;
}

QIcon genericApplicationIcon() {
    QIcon fallback;
    if (qApp != nullptr && QApplication::style() != nullptr) {
        fallback = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"), fallback);
}

QIcon iconOfEntry(const DesktopEntry& entry) {
    if (entry.icon.isEmpty()) {
        return {};
    }
    if (QFileInfo(entry.icon).isAbsolute()) {
        // Loaded only as an image; an entry cannot point us at anything else.
        return QFileInfo(entry.icon).isFile() ? QIcon(entry.icon) : QIcon();
    }
    // A theme name is one path component: anything else would let an entry
    // reach outside the icon folders.
    if (entry.icon.contains(u'/') || entry.icon.startsWith(u'.')) {
        return {};
    }
    // Theme names carry no extension, though some entries add one anyway.
    QString name = entry.icon;
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            name.chop(4);
        }
    }
    QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull()) {
        return themed;
    }
    // Icons outside any theme, where the icon theme rules look last.
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        const QString path =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("pixmaps/") + name + QLatin1String(suffix));
        if (!path.isEmpty()) {
            return QIcon(path);
        }
    }
    return {};
}

// Exactly 16 x 16 points whatever sizes the icon offers.
QPixmap sixteenPoints(const QIcon& icon) {
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    const QSize pixels(qRound(kIconPoints * ratio), qRound(kIconPoints * ratio));
    QPixmap image(pixels);
    image.fill(Qt::transparent);
    if (!icon.isNull()) {
        const QPixmap source = icon.pixmap(pixels);
        if (!source.isNull()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(image.rect(), source);
        }
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

}  // namespace

QString displayName(const std::string& bundleId) {
    const QString key = QString::fromStdString(bundleId);
    QHash<QString, QString>& cache = nameCache();
    if (const auto cached = cache.constFind(key); cached != cache.constEnd()) {
        return *cached;
    }
    const std::optional<DesktopEntry> entry = index().find(key);
    const QString name = entry && !entry->name.isEmpty() ? entry->name : key;
    cache.insert(key, name);
    return name;
}

QPixmap icon(const std::string& bundleId) {
    const QString key = QString::fromStdString(bundleId);
    QHash<QString, QPixmap>& cache = iconCache();
    if (const auto cached = cache.constFind(key); cached != cache.constEnd()) {
        return *cached;
    }
    QIcon found;
    if (const std::optional<DesktopEntry> entry = index().find(key)) {
        found = iconOfEntry(*entry);
    }
    if (found.isNull()) {
        found = genericApplicationIcon();
    }
    const QPixmap image = sixteenPoints(found);
    cache.insert(key, image);
    return image;
}

}  // namespace tessarine::AppCatalog
