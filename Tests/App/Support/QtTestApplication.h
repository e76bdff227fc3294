// The one QApplication of a test process, on Qt's offscreen platform, for
// tests that build widgets, icons or tray items.
#pragma once

#include <QApplication>
#include <QByteArray>

namespace tessarine::testing {

// Created on first use and kept until the process exits (Qt allows one per
// process, and widgets of earlier tests may still refer to it).
inline QApplication& qtTestApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace tessarine::testing
