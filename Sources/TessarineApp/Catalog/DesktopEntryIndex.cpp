// Reading desktop entries defensively: bounded size, no recursion through
// symbolic links, unknown keys and broken lines ignored.
#include "TessarineApp/Catalog/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessarine {

namespace {

// Real entries are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxEntryBytes = 256 * 1024;
// Deeper trees are not application folders any more (and may be loops of
// bind mounts).
constexpr int kMaxDepth = 4;

// The escapes the desktop entry format defines for string values.
QString unescape(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
            case 's':
                result.append(u' ');
                break;
            case 'n':
            case 't':
            case 'r':
                // A name shown on one line: control characters become spaces.
                result.append(u' ');
                break;
            case '\\':
                result.append(u'\\');
                break;
            default:
                result.append(u'\\');
                result.append(next);
                break;
        }
    }
    return result;
}

// Locale keys to try for a language tag such as "pt-BR": "pt_BR", then "pt".
QStringList localeKeys(const std::string& tag) {
    QString normalized = QString::fromStdString(tag).replace(u'-', u'_');
    const qsizetype dot = normalized.indexOf(u'.');
    if (dot >= 0) {
        normalized.truncate(dot);
    }
    QStringList keys;
    if (normalized.isEmpty()) {
        return keys;
    }
    keys.append(normalized);
    const qsizetype underscore = normalized.indexOf(u'_');
    if (underscore > 0) {
        keys.append(normalized.left(underscore));
    }
    return keys;
}

}  // namespace

QStringList DesktopEntryIndex::standardFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<DesktopEntry> DesktopEntryIndex::parse(const QByteArray& contents, const QString& id,
                                                     const std::vector<std::string>& languages) {
    bool inMainGroup = false;
    bool sawMainGroup = false;
    QString type;
    bool hidden = false;
    DesktopEntry entry;
    entry.id = id;
    QHash<QString, QString> localizedNames;

    const QString text = QString::fromUtf8(contents);
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // Only the first [Desktop Entry] group describes the application;
            // actions and vendor groups follow it.
            inMainGroup = !sawMainGroup && line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed().toString();
        const QString value = unescape(line.mid(equals + 1).trimmed().toString());
        if (key == u"Type") {
            type = value;
        } else if (key == u"Name") {
            entry.name = value;
        } else if (key.startsWith(u"Name[") && key.endsWith(u']')) {
            localizedNames.insert(key.mid(5, key.size() - 6), value);
        } else if (key == u"Icon") {
            entry.icon = value;
        } else if (key == u"StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == u"Hidden") {
            hidden = value == u"true";
        }
    }
    if (!sawMainGroup || hidden || type != u"Application") {
        return std::nullopt;
    }
    for (const std::string& language : languages) {
        for (const QString& localeKey : localeKeys(language)) {
            const auto found = localizedNames.constFind(localeKey);
            if (found != localizedNames.constEnd() && !found->isEmpty()) {
                entry.name = *found;
                return entry;
            }
        }
    }
    return entry;
}

DesktopEntryIndex DesktopEntryIndex::build(const QStringList& folders,
                                           const std::vector<std::string>& languages) {
    DesktopEntryIndex index;
    for (const QString& folder : folders) {
        const QString root = QDir(folder).absolutePath();
        QDirIterator files(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (relative.count(u'/') > kMaxDepth) {
                continue;
            }
            QString id = relative.chopped(static_cast<qsizetype>(sizeof(".desktop") - 1));
            id.replace(u'/', u'-');
            if (index.byId_.contains(id)) {
                continue;
            }
            QFile file(path);
            if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const std::optional<DesktopEntry> entry =
                parse(file.read(kMaxEntryBytes), id, languages);
            if (!entry) {
                continue;
            }
            if (!entry->startupWMClass.isEmpty() &&
                !index.idByWMClass_.contains(entry->startupWMClass)) {
                index.idByWMClass_.insert(entry->startupWMClass, id);
            }
            index.byId_.insert(id, *entry);
        }
    }
    return index;
}

std::optional<DesktopEntry> DesktopEntryIndex::find(const QString& wmClass) const {
    if (wmClass.isEmpty()) {
        return std::nullopt;
    }
    if (const auto byClass = idByWMClass_.constFind(wmClass); byClass != idByWMClass_.constEnd()) {
        return byId_.value(*byClass);
    }
    if (const auto byId = byId_.constFind(wmClass.toLower()); byId != byId_.constEnd()) {
        return *byId;
    }
    return std::nullopt;
}

}  // namespace tessarine
