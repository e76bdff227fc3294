// Shared helpers of the settings widget tests: the process's XDG data folder
// (set up by SettingsTestEnvironment) and a fixture with a simulated desktop
// installed in AppEnvironment and the shipped string catalog loaded afresh.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "App/Support/SimDesktopFixture.h"
#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Localization/Localized.h"
#include "TessarineApp/Settings/UiColors.h"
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
        state.setStore(store.get(), desktop.scheduler().makeSerialQueue(
                                        "test.store", QualityOfService::userInitiated));
        return *store;
    }

    // A store and a state that give every pane something of each kind to
    // show: a profile with a display and a window, a named one, the access
    // button, the problem texts and a failed window.
    void populateEveryPane() {
        openStore();
        const Profile office = store->upsertProfile("fp-office", "");
        store->saveDisplayConfig(office.id,
                                 {"1-1", "DELL U2720Q", Size{2560, 1600}, Point{0, 0}, 0});
        store->saveWindowState(office.id,
                               {"XTerm", 0, "build — make -j8", Rect{0, 0, 800, 600}, 0, {}});
        store->upsertProfile("fp-laptop", "Laptop");
        state.setAccessibilityTrusted(false);
        state.setSpaceBindingAvailable(false);
        state.setLoginItemMessage("The login item was lost.");
        state.setCaptureHealthMessage("Window moves are lost.");
        ApplyResult result;
        result.failed = 1;
        result.failedWindows = {{"XTerm", "htop"}};
        state.setLastApplyResult(result);
    }

    int showLogsCalls = 0;
    int profileDeletedCalls = 0;
    AppState state{false, [this] { ++showLogsCalls; }, [this] { ++profileDeletedCalls; }};
    std::string storePath;
    std::unique_ptr<SQLiteStore> store;
};

// The text without its bidi controls (marks, isolates), as a reader sees it.
inline QString withoutBidiControls(QString text) {
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return text;
}

// Whether the text holds a Western (ASCII) digit.
inline bool hasWesternDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The texts of every visible label below `root`, in layout order of creation,
// without their bidi controls.
inline QStringList labelTexts(const QWidget& root) {
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && !label->isHidden()) {
            texts.append(withoutBidiControls(label->text()));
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

// Whether the visible characters `from` to `to` of `text` stand one after
// the other from left to right on a line of `direction` (bidi controls, which
// take no room, are skipped).
inline bool readsLeftToRight(const QString& text, qsizetype from, qsizetype to,
                             Qt::LayoutDirection direction, const QFont& font = QFont()) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    qreal previous = -1;
    for (qsizetype at = from; at <= to; ++at) {
        if (text.at(at).category() == QChar::Other_Format) {
            continue;
        }
        // Where the character's glyph stands (a cursor position at the edge
        // of two runs is ambiguous).
        const QList<QGlyphRun> runs = layout.glyphRuns(static_cast<int>(at), 1);
        if (runs.isEmpty() || runs.front().positions().isEmpty()) {
            return false;
        }
        const qreal x = runs.front().positions().front().x();
        if (x <= previous) {
            return false;
        }
        previous = x;
    }
    return true;
}

// The palettes a test draws in: Fusion's light one and a dark one as a
// desktop's dark theme sets it (qt6ct, KDE Breeze Dark).
inline QPalette lightPalette() {
    return QPalette(QColor(0xEF, 0xEF, 0xEF));
}
inline QPalette darkPalette() {
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    palette.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The application's palette for the life of the scope, as a desktop theme
// sets it; the earlier one afterwards.
class PaletteScope {
  public:
    explicit PaletteScope(const QPalette& palette) : before_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(before_); }
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

  private:
    QPalette before_;
};

// The highest contrast ratio between any pixel of the image and
// `background`.
inline double strongestContrast(const QImage& image, const QColor& background) {
    double strongest = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max(strongest, UiColors::contrast(image.pixelColor(x, y), background));
        }
    }
    return strongest;
}

// The highest contrast ratio between any pixel of the widget, as drawn, and
// the pixel at its top-left corner (its background): for text, what its
// glyphs' cores reach.
inline double strongestContrast(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return strongestContrast(image, image.pixelColor(0, 0));
}

}  // namespace tessarine
