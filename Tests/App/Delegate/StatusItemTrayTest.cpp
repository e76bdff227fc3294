// The tray view of the status item: a tray shows no text, so the warning mark
// must show as a changed icon and in the tooltip; the menu mirrors the model.
#include "TessarineApp/Delegate/StatusItemTray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "Support/QtTestApplication.h"
#include "TessarineApp/Delegate/StatusBadge.h"
#include "TessarineApp/Delegate/StatusItem.h"
#include "TessarineApp/Settings/UiColors.h"

namespace tessarine {
namespace {

TEST(StatusItemTrayTest, MarkBadgesTheIconAndTooltipAndTheMenuFollowsTheModel) {
    testing::qtTestApplication();
    StatusItem model;
    QPixmap picture(20, 20);
    picture.fill(Qt::black);
    StatusItemImage image;
    image.name = "MenuBarIcon";
    image.icon = QIcon(picture);
    model.setImage(image);
    int settingsChosen = 0;
    model.setMenu({{"Settings…", ",", [&] { ++settingsChosen; }}, {"Quit", "q", nullptr}});

    StatusItemTray view(model);
    auto* tray = view.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Tessarine");
    const qint64 plainIcon = tray->icon().cacheKey();

    model.setTitle(" \u26A0");
    EXPECT_EQ(tray->toolTip(), QString::fromUtf8("Tessarine \u26A0"));
    EXPECT_NE(tray->icon().cacheKey(), plainIcon);
    // The tooltip names what the mark stands for, one line per problem.
    model.setProblems({"The profile database could not be opened.", "Window moves are lost."});
    EXPECT_EQ(tray->toolTip(), QString::fromUtf8("Tessarine \u26A0\n"
                                                 "The profile database could not be opened.\n"
                                                 "Window moves are lost."));
    model.setProblems({});
    model.setTitle("");
    EXPECT_EQ(tray->toolTip(), "Tessarine");

    ASSERT_NE(tray->contextMenu(), nullptr);
    const auto actions = tray->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("Settings…"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence("Ctrl+Q"));
    actions[0]->trigger();
    EXPECT_EQ(settingsChosen, 1);

    // A rebuilt menu (a new language) replaces the entries.
    model.setMenu({{"Настройки…", ",", nullptr}, {"Выход", "q", nullptr}});
    EXPECT_EQ(tray->contextMenu()->actions()[0]->text(), QString::fromUtf8("Настройки…"));
}

// A left click only reports the activation (the tray opens the context menu
// on a right click by itself): it used to do nothing.
TEST(StatusItemTrayTest, LeftClickOpensTheMenuAndARightToLeftMenuIsMirrored) {
    testing::qtTestApplication();
    StatusItem model;
    int settingsChosen = 0;
    model.setMenu({{"Settings…", ",", [&] { ++settingsChosen; }}, {"Quit", "q", nullptr}});
    StatusItemTray view(model);
    auto* tray = view.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);

    emit tray->activated(QSystemTrayIcon::Context);
    ASSERT_NE(view.clickMenu(), nullptr);
    EXPECT_FALSE(view.clickMenu()->isVisible());
    emit tray->activated(QSystemTrayIcon::Trigger);
    QMenu* menu = view.clickMenu();
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[0]->trigger();
    EXPECT_EQ(settingsChosen, 1);
    menu->hide();
    EXPECT_EQ(menu->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(tray->contextMenu()->layoutDirection(), Qt::LeftToRight);

    model.setMenu({{"تنظیمات…", ",", nullptr}, {"خروج", "q", nullptr}}, true);
    EXPECT_EQ(view.clickMenu()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(tray->contextMenu()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view.clickMenu()->actions()[1]->text(), QString::fromUtf8("خروج"));
}

// At 16 pixels the mark was a speck (a triangle scaled down from 64): it must
// fill the lower trailing quarter in the problem colour, at tray sizes, and
// leave the rest of the icon as it was.
TEST(StatusBadgeTest, TheMarkFillsAQuarterOfTheIconAtTraySizes) {
    testing::qtTestApplication();
    QPixmap picture(64, 64);
    picture.fill(QColor(0x20, 0x60, 0xA0));
    const QIcon plain(picture);
    const QIcon marked = StatusBadge::badged(plain);
    const QColor dot = UiColors::problem(QGuiApplication::palette());
    for (const int side : {16, 22}) {
        const QImage image = marked.pixmap(side, side).toImage();
        ASSERT_EQ(image.size(), QSize(side, side));
        const int half = side / 2;
        int inDot = 0;
        int iconKept = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (x >= half && y >= half) {
                    inDot += std::abs(pixel.red() - dot.red()) < 24 &&
                             std::abs(pixel.green() - dot.green()) < 24 &&
                             std::abs(pixel.blue() - dot.blue()) < 24;
                } else {
                    iconKept += pixel == QColor(0x20, 0x60, 0xA0);
                }
            }
        }
        // A disc filling the quarter covers 79 % of it; its ring takes some.
        EXPECT_GE(inDot, half * half * 2 / 5) << side;
        EXPECT_GE(iconKept, side * side * 3 / 4 - 2 * side) << side;
    }
}

}  // namespace
}  // namespace tessarine
