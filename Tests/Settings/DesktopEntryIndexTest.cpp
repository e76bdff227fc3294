// Desktop entries: parsed defensively (junk lines, other groups, hidden and
// non-application entries, escapes, localized names) and indexed by
// StartupWMClass, id, program and reverse-DNS id tail, earlier folders first.
#include "TessarineApp/Catalog/DesktopEntryIndex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tessarine {
namespace {

// The cases expect parse to trim spaces around the key and the value, to skip lines without a key
// or an "=", to read only the first "[Desktop Entry]" group, and to return nothing for a hidden
// entry, a Type other than Application, a file without that group, or empty text. The escapes
// "\s", "\n" and "\\" come out as a space, a space and one backslash.
TEST(DesktopEntryParse, ReadsTheMainGroupOnlyAndSkipsWhatIsNotAnApplication) {
    const struct {
        const char* name;
        QByteArray text;
        std::optional<QString> expectedName;
    } cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Calc\n", QStringLiteral("Calc")},
        {"junk lines and comments",
         "# c\n\x01\xff garbage\n[Desktop Entry]\n=novalue\nnoequals\nType = Application\n"
         "Name=  Calc  \n",
         QStringLiteral("Calc")},
        {"action group does not override",
         "[Desktop Entry]\nType=Application\nName=Calc\n[Desktop Action new]\nName=New window\n",
         QStringLiteral("Calc")},
        {"second main group ignored",
         "[Desktop Entry]\nType=Application\nName=Calc\n[Desktop Entry]\nName=Other\n",
         QStringLiteral("Calc")},
        {"escapes", "[Desktop Entry]\nType=Application\nName=A\\sB\\nC\\\\D\n",
         QStringLiteral("A B C\\D")},
        {"preferred translation", "[Desktop Entry]\nType=Application\nName=Calc\nName[fa]=ماشین\n",
         QStringLiteral("ماشین")},
        {"region falls back to language",
         "[Desktop Entry]\nType=Application\nName=Calc\nName[fa_IR]=\nName[fa]=ماشین\n",
         QStringLiteral("ماشین")},
        {"hidden", "[Desktop Entry]\nType=Application\nName=Calc\nHidden=true\n", std::nullopt},
        {"link", "[Desktop Entry]\nType=Link\nName=Calc\n", std::nullopt},
        {"no main group", "[Other]\nType=Application\nName=Calc\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The language list is given as "fa-IR" while the keys read "Name[fa_IR]"; the expected
        // names show that both forms match, and that the empty "fa_IR" value falls through to
        // "fa".
        const auto entry =
            DesktopEntryIndex::parse(c.text, QStringLiteral("calc"), {"fa-IR", "en"});
        // ASSERT_EQ ends the test on a mismatch, so the dereference below only runs when an entry
        // was expected and returned.
        ASSERT_EQ(entry.has_value(), c.expectedName.has_value()) << c.name;
        if (entry) {
            EXPECT_EQ(entry->name, *c.expectedName) << c.name;
        }
    }
}

// Each test gets its own temporary folder, removed with the fixture, so entries never leak between
// tests.
class DesktopEntryIndexTest : public ::testing::Test {
  protected:
    // The parent folders are made first because QFile creates the file but not its folders; a
    // failed open fails the test but returns only from this helper.
    void write(const QString& relative, const QByteArray& text) {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir folder;
};

// Folder "a" is listed before "b", so the two code.desktop files clash and A's wins both by its
// StartupWMClass "Code" and by the lowercased id "code". The entry in the "kde" subfolder gets the
// id "kde-konsole", the entry padded past 512 KiB is skipped, and the folder that does not exist
// is passed over without failing the build.
TEST_F(DesktopEntryIndexTest, FindsByStartupWMClassThenByLowercaseIdWithEarlierFoldersFirst) {
    write("a/code.desktop",
          "[Desktop Entry]\nType=Application\nName=Code A\nStartupWMClass=Code\n");
    write("b/code.desktop", "[Desktop Entry]\nType=Application\nName=Code B\n");
    write("b/kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\n");
    write("b/firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\n");
    write("b/huge.desktop", QByteArray("[Desktop Entry]\nType=Application\nName=Huge\n") +
                                QByteArray(512 * 1024, '#'));

    const DesktopEntryIndex index = DesktopEntryIndex::build(
        {folder.filePath("a"), folder.filePath("b"), folder.filePath("missing")}, {});
    EXPECT_EQ(index.find(QStringLiteral("Code"))->name, QStringLiteral("Code A"));
    EXPECT_EQ(index.find(QStringLiteral("code"))->name, QStringLiteral("Code A"));
    EXPECT_EQ(index.find(QStringLiteral("Firefox"))->name, QStringLiteral("Firefox"));
    EXPECT_EQ(index.find(QStringLiteral("kde-konsole"))->id, QStringLiteral("kde-konsole"));
    EXPECT_FALSE(index.find(QStringLiteral("huge")));
    EXPECT_FALSE(index.find(QStringLiteral("Nothing")));
    EXPECT_FALSE(index.find(QString()));
}

// A FIFO would block on open with no writer and /dev/zero never ends, so both are expected to be
// refused as not regular files before any read. The 512 KiB file is over the 262144-byte limit.
// Only fine.desktop is indexed.
TEST_F(DesktopEntryIndexTest, EntriesThatAreNoFilesOrTooLargeAreSkippedWithALine) {
    write("a/fine.desktop", "[Desktop Entry]\nType=Application\nName=Fine\n");
    write("a/huge.desktop", QByteArray(512 * 1024, '#'));
    const QDir a(folder.filePath("a"));
    // Mode 0600 is enough; the FIFO only has to exist as a non-regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(a.filePath("fifo.desktop")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", a.filePath("zero.desktop")));
    // An uninstalled application's leftover link: skipped without a word.
    ASSERT_TRUE(QFile::link(a.filePath("gone"), a.filePath("dangling.desktop")));

    QStringList lines;
    const DesktopEntryIndex index = DesktopEntryIndex::build(
        {a.path()}, {},
        [&](const std::string& line) { lines.append(QString::fromStdString(line)); });
    EXPECT_EQ(index.size(), 1u);
    EXPECT_TRUE(index.find(QStringLiteral("fine")));
    // The lines are sorted before comparing because the folder listing order is not fixed.
    lines.sort();
    EXPECT_EQ(lines, QStringList({
                         "Skipped the desktop entry " + a.filePath("fifo.desktop") +
                             ": it is not a regular file",
                         "Skipped the desktop entry " + a.filePath("huge.desktop") +
                             ": it is larger than 262144 bytes",
                         "Skipped the desktop entry " + a.filePath("zero.desktop") +
                             ": it is not a regular file",
                     }));
}

// Each class is resolved from the Exec program's base name: "/usr/bin/kcalc" gives "kcalc", "env"
// and its VAR=value words are skipped, a quoted path with spaces is kept whole, and a launcher's
// "--command=" value is used. An id's last part ("nautilus") or its last two parts joined by a
// dash ("example-paint") also match, without regard to case.
TEST_F(DesktopEntryIndexTest, FindsReverseDnsEntriesByTheirProgramOrTheEndOfTheirId) {
    // Regression: GNOME Calculator (org.gnome.Calculator.desktop, class
    // gnome-calculator) and its kind showed as their class with a generic icon.
    write("a/org.gnome.Calculator.desktop",
          "[Desktop Entry]\nType=Application\nName=Calculator\nExec=gnome-calculator\n");
    write("a/org.gnome.Nautilus.desktop",
          "[Desktop Entry]\nType=Application\nName=Files\nExec=nautilus --new-window %U\n");
    write("a/org.kde.kcalc.desktop",
          "[Desktop Entry]\nType=Application\nName=KCalc\nExec=/usr/bin/kcalc -caption %c\n");
    write("a/org.gnome.TextEditor.desktop",
          "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=/usr/bin/flatpak run "
          "--branch=stable --command=gnome-text-editor org.gnome.TextEditor\n");
    write("a/com.example.Paint.desktop",
          "[Desktop Entry]\nType=Application\nName=Paint\n"
          "Exec=env GDK_BACKEND=x11 \"/opt/Paint Studio/bin/paint-launcher\" %F\n");
    // This entry also runs gnome-calculator but names its own StartupWMClass; the cases expect
    // "gnome-calculator" to stay with the Calculator entry and "Claimed" to reach this one.
    write("a/org.example.Claimed.desktop",
          "[Desktop Entry]\nType=Application\nName=Claimed\nExec=gnome-calculator\n"
          "StartupWMClass=Claimed\n");
    const DesktopEntryIndex index = DesktopEntryIndex::build({folder.filePath("a")}, {});

    const struct {
        const char* wmClass;
        const char* id;
    } cases[] = {
        {"gnome-calculator", "org.gnome.Calculator"},
        {"Gnome-calculator", "org.gnome.Calculator"},
        {"org.gnome.Nautilus", "org.gnome.Nautilus"},
        {"nautilus", "org.gnome.Nautilus"},
        {"kcalc", "org.kde.kcalc"},
        {"gnome-text-editor", "org.gnome.TextEditor"},
        {"paint-launcher", "com.example.Paint"},
        {"example-paint", "com.example.Paint"},
        {"Claimed", "org.example.Claimed"},
    };
    for (const auto& c : cases) {
        const std::optional<DesktopEntry> entry = index.find(QString::fromLatin1(c.wmClass));
        ASSERT_TRUE(entry) << c.wmClass;
        EXPECT_EQ(entry->id, QString::fromLatin1(c.id)) << c.wmClass;
    }
    // A vendor part on its own, taken from the start of an id, must find nothing.
    EXPECT_FALSE(index.find(QStringLiteral("gnome")));
    EXPECT_FALSE(index.find(QStringLiteral("org")));
}

}  // namespace
}  // namespace tessarine
