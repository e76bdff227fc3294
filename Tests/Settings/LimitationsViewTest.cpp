// The Limitations pane: numbered steps with the read-only check command
// between the fourth and the fifth, and a guide button only for a web address.
#include "TessarineApp/Settings/LimitationsView.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "SettingsTestSupport.h"
#include "TessarineApp/Settings/UiColors.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {
namespace {

using LimitationsViewTest = SettingsFixture;

TEST_F(LimitationsViewTest, StepsAreNumberedAroundTheCheckCommand) {
    LimitationsView view;
    const QStringList texts = labelTexts(view);
    const auto indexOf = [&](const QString& text) { return texts.indexOf(text); };
    const qsizetype step4 = indexOf("4. " + UiText::text("settings.limitations.howTo.step4"));
    const qsizetype command = indexOf(QString::fromLatin1(LimitationsView::kCheckCommand));
    const qsizetype step5 = indexOf("5. " + UiText::text("settings.limitations.howTo.step5"));
    ASSERT_GE(step4, 0);
    EXPECT_EQ(command, step4 + 1);
    EXPECT_EQ(step5, command + 1);
    EXPECT_EQ(indexOf("1. " + UiText::text("settings.limitations.howTo.step1")), step4 - 3);

    const QLabel* block = view.findChild<QLabel*>("commandBlock");
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(block->text(),
              "xprop -root _NET_SUPPORTED | grep -E '_NET_WM_DESKTOP|_NET_NUMBER_OF_DESKTOPS'");
}

TEST_F(LimitationsViewTest, TheWarningTitleIsDrawnInAnOrangeThatReadsOnLightAndDarkThemes) {
    // Regression: the title stood on the section's base background, whose
    // text colour (black) was not the one set, so it was drawn black. And a
    // fixed orange read at 2.9:1 on white.
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        const PaletteScope theme(palette);
        LimitationsView view;
        view.resize(640, 900);
        view.show();
        QLabel* title = view.findChild<QLabel*>("symbolRowText");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), UiText::text("settings.limitations.warning.title"));
        EXPECT_GT(pixelsNear(*title, UiColors::warning(palette)), 10);
        EXPECT_GE(strongestContrast(*title), 4.5)
            << palette.color(QPalette::Base).name().toStdString();
    }
}

// Regression: "_NET_WM_DESKTOP" read "NET_WM_DESKTOP_" in Persian, and a user
// typed the wrong name.
TEST_F(LimitationsViewTest, InPersianTheLatinIdentifiersKeepTheirOrder) {
    Localized::setLanguageOverride(AppLanguage::fa);
    LimitationsView view;
    int found = 0;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        const QString text = label->text();
        for (const QString& identifier :
             {QStringLiteral("_NET_WM_DESKTOP"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")}) {
            for (qsizetype at = text.indexOf(identifier); at >= 0;
                 at = text.indexOf(identifier, at + 1)) {
                ++found;
                EXPECT_TRUE(readsLeftToRight(text, at, at + identifier.size() - 1, Qt::RightToLeft,
                                             label->font()))
                    << text.toStdString();
            }
        }
    }
    EXPECT_GE(found, 2);
}

TEST_F(LimitationsViewTest, GuideButtonOpensTheCatalogsWebAddress) {
    LimitationsView view;
    QPushButton* guide = view.findChild<QPushButton*>("guideButton");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->text(), UiText::text("settings.limitations.howTo.guideLink"));
    guide->click();
    ASSERT_EQ(desktop.workspace().openedURLs().size(), 1u);
    EXPECT_EQ(desktop.workspace().openedURLs()[0],
              UiText::text("settings.limitations.howTo.guideURL").toStdString());
}

TEST(LimitationsGuideURL, OnlyAbsoluteWebAddressesQualify) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"https://specifications.freedesktop.org/wm-spec/latest/", true},
        {"http://example.org", true},
        {"", false},
        {"Read the guide", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!LimitationsView::guideURL(QString::fromUtf8(c.text)).isEmpty(), c.accepted)
            << c.text;
    }
}

}  // namespace
}  // namespace tessarine
