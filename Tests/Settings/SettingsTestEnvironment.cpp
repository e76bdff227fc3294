// One QApplication for the whole widget test program, on Qt's offscreen
// platform, in UTC, with its own XDG data folders holding the desktop entries
// that the application catalog tests look up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "SettingsTestSupport.h"

namespace tessarine {
namespace {

class SettingsTestEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("TZ", "UTC", 1);
        // dataFolder() creates its temporary folder on the first call and keeps it until the
        // program exits, so the folder outlives TearDown.
        const QString data = dataFolder().path();
        QDir().mkpath(data + QStringLiteral("/home/applications/tools"));
        QDir().mkpath(data + QStringLiteral("/system/applications"));
        // These settings point the XDG home and system data roots into the temporary folder, so
        // desktop entry lookups see the entries written below.
        setenv("XDG_DATA_HOME", (data + QStringLiteral("/home")).toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_DIRS", (data + QStringLiteral("/system")).toLocal8Bit().constData(), 1);
        writeDesktopEntry(QStringLiteral("home/applications/org.example.Editor.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Editor\nName[fa]=ویرایشگر\n"
                          "Icon=/nonexistent/editor.png\nStartupWMClass=ExampleEditor\n");
        writeDesktopEntry(
            QStringLiteral("system/applications/xterm.desktop"),
            "[Desktop Entry]\nType=Application\nName=XTerm\nIcon=utilities-terminal\n");
        writeDesktopEntry(QStringLiteral("system/applications/org.example.red.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Red\nIcon=tessarine-test-red\n");
        writeDesktopEntry(QStringLiteral("system/applications/org.example.sneaky.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Sneaky\n"
                          "Icon=../pixmaps/tessarine-test-red\n");
        // QApplication keeps references to argc_ and argv_, so both are members that live as long
        // as application_.
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QDir().mkpath(data + QStringLiteral("/system/pixmaps"));
        // The image is a solid red 32x32 PNG that the icon names of the red and sneaky entries
        // refer to.
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(data + QStringLiteral("/system/pixmaps/tessarine-test-red.png")));
    }

    void TearDown() override { application_.reset(); }

  private:
    // ASSERT_TRUE here returns only from this helper, not from SetUp, but its failure is still
    // recorded.
    static void writeDesktopEntry(const QString& relative, const char* text) {
        QFile file(dataFolder().filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    int argc_ = 1;
    // This is a writable array because QApplication takes char**; its 16 bytes hold the 13 letters
    // and the terminator.
    char name_[16] = "SettingsTests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

// The environment is registered during static initialization, and googletest takes ownership of
// it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SettingsTestEnvironment);

}  // namespace

QTemporaryDir& dataFolder() {
    static QTemporaryDir folder;
    return folder;
}

}  // namespace tessarine
