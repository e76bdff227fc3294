// Shared helpers of the settings widget tests: the process's XDG data folder
// (set up by SettingsTestEnvironment) and a fixture with a simulated desktop
// installed in AppEnvironment and the shipped string catalog loaded afresh.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "App/Support/SimDesktopFixture.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineCore/Store/SQLiteStore.h"

namespace tessarine {

// The XDG_DATA_HOME / XDG_DATA_DIRS root of the test program.
QTemporaryDir& dataFolder();

class SettingsFixture : public SimDesktopFixture {
  protected:
    SettingsFixture() { Localized::resetCatalogForTesting(); }
    ~SettingsFixture() override { Localized::resetCatalogForTesting(); }
};

// A settings fixture with an AppState that counts its two callbacks, and a
// profile store in the desktop's data folder on demand.
class AppStateFixture : public SettingsFixture {
  protected:
    SQLiteStore& openStore() {
        storePath = (desktop.dataFolder() / "profiles.db").string();
        store = std::make_unique<SQLiteStore>(storePath);
        state.setStore(store.get());
        return *store;
    }

    int showLogsCalls = 0;
    int profileDeletedCalls = 0;
    AppState state{false, [this] { ++showLogsCalls; }, [this] { ++profileDeletedCalls; }};
    std::string storePath;
    std::unique_ptr<SQLiteStore> store;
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

// How many pixels of the widget, as drawn on screen, are within `tolerance`
// of `color` in every channel (anti-aliased glyph edges blend with the
// background; their cores carry the colour).
inline int pixelsNear(QWidget& widget, const QColor& color, int tolerance = 40) {
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - color.red()) <= tolerance &&
                     std::abs(pixel.green() - color.green()) <= tolerance &&
                     std::abs(pixel.blue() - color.blue()) <= tolerance;
        }
    }
    return count;
}

}  // namespace tessarine
