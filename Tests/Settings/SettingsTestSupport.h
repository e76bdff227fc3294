// Shared pieces of the settings widget tests: the process's XDG data folder
// (set up by SettingsTestEnvironment) and a fixture with a simulated desktop
// installed in AppEnvironment and the shipped string catalog loaded afresh.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "App/Support/SimDesktopFixture.h"
#include "TessarineApp/Localization/Localized.h"

namespace tessarine {

// The XDG_DATA_HOME / XDG_DATA_DIRS root of the test program.
QTemporaryDir& dataFolder();

class SettingsFixture : public SimDesktopFixture {
  protected:
    SettingsFixture() { Localized::resetCatalogForTesting(); }
    ~SettingsFixture() override { Localized::resetCatalogForTesting(); }
};

// The texts of every visible label below `root`, in layout order of creation.
inline QStringList labelTexts(const QWidget& root) {
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && !label->isHidden()) {
            texts.append(label->text());
        }
    }
    return texts;
}

// The first button below `root` whose text is `text`; null when none.
inline QAbstractButton* buttonWithText(const QWidget& root, const QString& text) {
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace tessarine
