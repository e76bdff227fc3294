// The desktop's application entries (".desktop" files in the XDG application
// folders), indexed so that an application can be found by its WM_CLASS
// class: through the entry's StartupWMClass, by a desktop-file id equal to
// the class, by the program the entry starts, or by the end of a
// reverse-DNS id ("org.gnome.Calculator" for the class "gnome-calculator"). The files are outside
// input: they are read with a size bound, unreadable or malformed lines are skipped, and nothing in
// them is ever executed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "Platform/RegularFile.h"

namespace tessarine {

// What the catalog needs of one entry.
struct DesktopEntry {
    // The desktop-file id ("org.gnome.Calculator" for
    // ".../applications/org.gnome.Calculator.desktop"; sub-folders joined by "-").
    QString id;
    // Name in the first preferred language that the entry translates, else
    // the untranslated Name; empty when the entry has none.
    QString name;
    // Icon: a theme icon name or an absolute path; empty when absent.
    QString icon;
    QString startupWMClass;
    // The file name of the program that Exec starts ("gnome-calculator" for
    // "Exec=/usr/bin/gnome-calculator %U"; the --command of a "flatpak run"
    // line); empty when there is none.
    QString executable;

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// Plain value; build once, then query. Not thread-safe for building, safe to
// read from one thread.
class DesktopEntryIndex {
  public:
    // Reads every "*.desktop" file below the folders (recursively, without
    // following symbolic links). Where two folders hold the same id, the
    // earlier folder wins, as the XDG rules say. `languages` are the user's
    // preferred language tags ("fa-IR", "en"), most preferred first. An entry
    // that is not a regular file (a FIFO, a link to a device) or is larger
    // than 256 KiB is skipped with a line to `report` (may be empty).
    static DesktopEntryIndex build(const QStringList& folders,
                                   const std::vector<std::string>& languages,
                                   const RegularFile::Report& report = {});

    // The folders that hold application entries for this user
    // ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS).
    static QStringList standardFolders();

    // Parses the text of one entry; none when it has no [Desktop Entry]
    // group, is not of Type Application, or is marked Hidden.
    static std::optional<DesktopEntry> parse(const QByteArray& contents, const QString& id,
                                             const std::vector<std::string>& languages);

    // The entry of the application whose WM_CLASS class is `wmClass`, the
    // first rule that finds one winning: an entry whose StartupWMClass
    // equals it exactly; whose id equals it, letter case ignored; whose
    // executable equals it, letter case ignored; whose reverse-DNS id ends in
    // it, its dashes read as dots ("gnome-calculator" finds
    // "org.gnome.Calculator", "kcalc" finds "org.kde.kcalc"). The last two
    // rules skip entries that give a StartupWMClass.
    std::optional<DesktopEntry> find(const QString& wmClass) const;

    // The program an Exec value starts (see DesktopEntry::executable).
    static QString executableOf(const QString& exec);

    std::size_t size() const { return static_cast<std::size_t>(byId_.size()); }

  private:
    QHash<QString, DesktopEntry> byId_;
    // Each lookup table maps a key to the id of the first entry that has it.
    QHash<QString, QString> idByWMClass_;
    QHash<QString, QString> idByLowercaseId_;
    QHash<QString, QString> idByExecutable_;
    // Every dotted tail of a reverse-DNS id but the whole, lower case.
    QHash<QString, QString> idByIdTail_;
};

}  // namespace tessarine
