// Choosing the window manager's settings program: the running desktop's own
// first, then a stand-alone window manager's, only programs that are installed.
#include "Platform/X11/WindowManagerSettings.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace tessarine {
namespace {

class WindowManagerSettingsTest : public ::testing::Test {
  protected:
    WindowManagerSettingsTest() : savedPath_(qgetenv("PATH")) {
        qputenv("PATH", bin_.path().toLocal8Bit());
    }
    ~WindowManagerSettingsTest() override { qputenv("PATH", savedPath_); }

    void install(const char* program) {
        QFile file(bin_.filePath(QString::fromLatin1(program)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

  private:
    QTemporaryDir bin_;
    QByteArray savedPath_;
};

TEST_F(WindowManagerSettingsTest, DesktopProgramFirstThenStandAloneWindowManager) {
    EXPECT_FALSE(WindowManagerSettings::program("XFCE"));
    install("obconf");
    EXPECT_EQ(WindowManagerSettings::program(""), "obconf");
    EXPECT_EQ(WindowManagerSettings::program("XFCE"), "obconf");
    install("xfwm4-settings");
    EXPECT_EQ(WindowManagerSettings::program("XFCE"), "xfwm4-settings");
    EXPECT_EQ(WindowManagerSettings::program("ubuntu:xfce"), "xfwm4-settings");
    // A desktop name is only a key into the table, never a program name.
    EXPECT_EQ(WindowManagerSettings::program("xfwm4-settings;rm"), "obconf");
}

}  // namespace
}  // namespace tessarine
