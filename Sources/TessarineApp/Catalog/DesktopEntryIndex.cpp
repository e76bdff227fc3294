// Reading desktop entries defensively: bounded size, no recursion through
// symbolic links, unknown keys and broken lines ignored.
#include "TessarineApp/Catalog/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessarine {

namespace {

// Real entries are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kMaxEntryBytes = 256 * 1024;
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
        } else if (key == u"Exec") {
            entry.executable = executableOf(value);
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

QString DesktopEntryIndex::executableOf(const QString& exec) {
    // Split as the Exec rules quote: double quotes group, a backslash escapes.
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'\\' && i + 1 < exec.size()) {
            word.append(exec.at(++i));
            inWord = true;
        } else if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) {
                words.append(word);
            }
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord) {
        words.append(word);
    }
    qsizetype first = 0;
    // "env NAME=value ... program" starts the program.
    if (!words.isEmpty() && QFileInfo(words.front()).fileName() == u"env") {
        first = 1;
        while (first < words.size() && words.at(first).contains(u'=')) {
            ++first;
        }
    }
    if (first >= words.size()) {
        return {};
    }
    const QString program = QFileInfo(words.at(first)).fileName();
    if (program == u"flatpak") {
        for (const QString& argument : words) {
            if (argument.startsWith(u"--command=")) {
                return QFileInfo(argument.mid(10)).fileName();
            }
        }
    }
    return program;
}

DesktopEntryIndex DesktopEntryIndex::build(const QStringList& folders,
                                           const std::vector<std::string>& languages,
                                           const RegularFile::Report& report) {
    DesktopEntryIndex index;
    for (const QString& folder : folders) {
        const QString root = QDir(folder).absolutePath();
        // System lists FIFOs, devices and dangling links too, so that the
        // reader refuses them where a user can read why.
        QDirIterator files(root, {QStringLiteral("*.desktop")},
                           QDir::Files | QDir::System | QDir::Readable,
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
            const RegularFile::Contents contents =
                RegularFile::read(path.toStdString(), kMaxEntryBytes);
            if (contents.problem) {
                // A link that leads nowhere is an uninstalled application's
                // leftover, not worth a line.
                if (report && contents.problem != RegularFile::Problem::missing) {
                    report("Skipped the desktop entry " + path.toStdString() + ": it " +
                           contents.reason);
                }
                continue;
            }
            const std::optional<DesktopEntry> entry =
                parse(QByteArray::fromRawData(contents.bytes.data(),
                                              static_cast<qsizetype>(contents.bytes.size())),
                      id, languages);
            if (!entry) {
                continue;
            }
            const auto note = [&id](QHash<QString, QString>& table, const QString& key) {
                if (!key.isEmpty() && !table.contains(key)) {
                    table.insert(key, id);
                }
            };
            note(index.idByWMClass_, entry->startupWMClass);
            const QString lowercaseId = id.toLower();
            note(index.idByLowercaseId_, lowercaseId);
            // An entry that names its windows' class is found by that name (or
            // its id) only: another class started by the same program is
            // another application.
            if (entry->startupWMClass.isEmpty()) {
                note(index.idByExecutable_, entry->executable.toLower());
                // "org.gnome.calculator" gives "gnome.calculator" and "calculator".
                for (qsizetype dot = lowercaseId.indexOf(u'.'); dot >= 0;
                     dot = lowercaseId.indexOf(u'.', dot + 1)) {
                    note(index.idByIdTail_, lowercaseId.mid(dot + 1));
                }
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
    const QString lowercase = wmClass.toLower();
    const std::pair<const QHash<QString, QString>*, QString> rules[] = {
        {&idByWMClass_, wmClass},
        {&idByLowercaseId_, lowercase},
        {&idByExecutable_, lowercase},
        {&idByIdTail_, QString(lowercase).replace(u'-', u'.')},
    };
    for (const auto& [table, key] : rules) {
        if (const auto found = table->constFind(key); found != table->constEnd()) {
            return byId_.value(*found);
        }
    }
    return std::nullopt;
}

}  // namespace tessarine
