// Every text of the settings and log windows shows whole in every language,
// with DejaVu (Debian's fallback font, wider than most) at 100 % and 200 %,
// at the windows' default and minimum sizes. ctest runs these tests a second
// time with the whole interface scaled to 200 % (QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QToolButton>

#include "SettingsTestSupport.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Settings/ElidingLabel.h"
#include "WindowTour.h"

namespace tessarine {
namespace {

// How much of `widget` its ancestors up to the window leave on screen. Past
// a scroll area's viewport nothing counts as cut vertically: what is hidden
// there scrolls into view. None of the panes scrolls sideways.
QRect shownPart(const QWidget& widget) {
    QRect shown = widget.rect();
    bool scrolls = false;
    for (const QWidget* child = &widget; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        shown.translate(child->pos());
        QRect room = parent->rect();
        scrolls = scrolls || qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (scrolls) {
            room.setTop(shown.top());
            room.setBottom(shown.bottom());
        }
        shown &= room;
    }
    return shown;
}

// What a text needs to show whole, beside what it has: nothing when it fits.
// A wrapped text needs its longest word on one line and room for all its
// lines; a shortened label (ElidingLabel) shortens by design.
QString cut(QWidget& widget) {
    QSize needed;
    QString text;
    if (qobject_cast<ElidingLabel*>(&widget) != nullptr) {
        return {};
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        text = label->text();
        needed = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                           label->heightForWidth(label->width()))
                                   : label->sizeHint();
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        const auto* tool = qobject_cast<QToolButton*>(button);
        if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
            !tool->icon().isNull()) {
            return {};  // its text is only its name
        }
        text = button->text();
        needed = button->sizeHint();
    } else if (auto* picker = qobject_cast<QComboBox*>(&widget)) {
        // Its widest entry, as any entry can be the one shown.
        text = picker->currentText();
        needed = picker->minimumSizeHint();
    } else if (auto* list = qobject_cast<QListWidget*>(&widget)) {
        for (int row = 0; row < list->count(); ++row) {
            text += list->item(row)->text() + u' ';
        }
        needed = QSize(list->sizeHintForColumn(0) + 2 * list->spacing() + list->width() -
                           list->viewport()->width(),
                       0);
    }
    if (text.trimmed().isEmpty()) {
        return {};
    }
    const QRect shown = shownPart(widget);
    if (needed.boundedTo(widget.size()) == needed && shown.size() == widget.size()) {
        return {};
    }
    return QStringLiteral("\"%1\" needs %2x%3, shows %4x%5 of %6x%7")
        .arg(withoutBidiControls(text))
        .arg(needed.width())
        .arg(needed.height())
        .arg(shown.width())
        .arg(shown.height())
        .arg(widget.width())
        .arg(widget.height());
}

// Every text below `window` that does not show whole.
std::string cutTexts(QWidget& window) {
    QStringList found;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isVisible()) {
            if (const QString what = cut(*widget); !what.isEmpty()) {
                found.append(what);
            }
        }
    }
    return found.join(QStringLiteral("; ")).toStdString();
}

class TextFitTest : public AppStateFixture {
  protected:
    void SetUp() override { populateEveryPane(); }

    void TearDown() override { QApplication::setFont(fontBefore_); }

  private:
    QFont fontBefore_ = QApplication::font();
};

// 20 points is what a desktop that sets fonts at 192 dpi (twice the usual
// 96) gives a 10-point font while the widgets keep their pixel sizes.
TEST_F(TextFitTest, NoTextOfAnyWindowIsCutAtItsDefaultOrMinimumSizeInAnyLanguage) {
    for (const int points : {10, 20}) {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        WindowTour tour;
        tour.languageChanged = [this] {
            state.setCaptureHealthMessage(Localized::string("watchdog.blind.observers"));
        };
        tour.visit = [points](const WindowStop& stop) {
            QWidget& window = stop.window;
            const QSize opened = window.size();
            for (const QSize size : {opened, window.minimumSizeHint()}) {
                window.resize(size);
                settleEvents();
                EXPECT_EQ(cutTexts(window), "")
                    << stop.name() << ", " << points << " pt at " << window.width() << 'x'
                    << window.height() << ", scale " << qApp->devicePixelRatio();
            }
            window.resize(opened);
        };
        tour.run(state, desktop);
    }
}

// The panes redraw an open window in a new language: the window makes room
// for the longer texts without being reopened.
TEST_F(TextFitTest, AnOpenWindowMakesRoomForTheTextsOfANewLanguage) {
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    SettingsWindowController settings(state);
    settings.showWindow();
    for (const SettingsTab tab : SettingsTabs::allCases) {
        state.setLanguageOverride(AppLanguage::en);
        state.setSelectedTab(tab);
        settleEvents();
        QWidget& window = *settings.window();
        window.resize(window.minimumSizeHint());
        state.setLanguageOverride(AppLanguage::ru);
        settleEvents();
        EXPECT_EQ(cutTexts(window), "") << SettingsTabs::rawValue(tab) << " at " << window.width();
    }
}

}  // namespace
}  // namespace tessarine
