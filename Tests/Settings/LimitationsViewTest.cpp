// The Limitations pane: numbered steps with the read-only check command
// between the fourth and the fifth, and a guide button only for a web address.
#include "TessarineApp/Settings/LimitationsView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPushButton>
#include <QScrollArea>
#include <QTextItem>
#include <QTransform>
#include <algorithm>
#include <map>

#include "SettingsTestSupport.h"
#include "TessarineApp/Delegate/SettingsWindowController.h"
#include "TessarineApp/Settings/SettingsRootView.h"
#include "TessarineApp/Settings/UiColors.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {
namespace {

using LimitationsViewTest = AppStateFixture;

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

TEST_F(LimitationsViewTest, InPersianTheStepsAreNumberedInPersianDigits) {
    state.setLanguageOverride(AppLanguage::fa);
    QCoreApplication::processEvents();
    LimitationsView view;
    EXPECT_TRUE(labelTexts(view).contains(
        withoutBidiControls("۵. " + UiText::text("settings.limitations.howTo.step5"))));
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

// Keeps where the text runs drawn on it stand, and draws nothing.
class RunRecorder final : public QPaintDevice, QPaintEngine {
  public:
    explicit RunRecorder(QSize size) : QPaintEngine(AllFeatures), size_(size) {}
    ~RunRecorder() override = default;

    // The characters drawn on each line, from left to right, without bidi
    // controls: a run drawn right to left adds its characters reversed.
    QStringList lines() const {
        QStringList texts;
        for (const auto& [baseline, runs] : lines_) {
            QString line;
            for (const auto& [x, text] : runs) {
                line += text;
            }
            texts.append(withoutBidiControls(line));
        }
        return texts;
    }

    QPaintEngine* paintEngine() const override { return const_cast<RunRecorder*>(this); }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform) {
            transform_ = state.transform();
        }
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        QString text = item.text();
        if (item.renderFlags() & QTextItem::RightToLeft) {
            std::reverse(text.begin(), text.end());
        }
        const QPointF where = transform_.map(at);
        lines_[qRound(where.y())].emplace(where.x(), text);
    }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

  private:
    QSize size_;
    QTransform transform_;
    std::map<int, std::multimap<qreal, QString>> lines_;  // by baseline, by left edge
};

// Regression: "_NET_WM_DESKTOP" read "NET_WM_DESKTOP_" in Persian, and a user
// typed the wrong name. Each identifier stands whole, from left to right, on
// a line the pane draws in the settings window (wrapped at its width).
TEST_F(LimitationsViewTest, InPersianTheLatinIdentifiersAreDrawnInTheirOwnOrder) {
    state.setLanguageOverride(AppLanguage::fa);
    QCoreApplication::processEvents();
    state.setSelectedTab(SettingsTab::limitations);
    SettingsWindowController settings(state);
    settings.showWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(settings.rootView()->pane()->layoutDirection(), Qt::RightToLeft);
    QWidget* content = settings.rootView()->pane()->findChild<QScrollArea*>()->widget();
    RunRecorder recorder(content->size());
    content->render(&recorder);

    int textsWithIdentifiers = 0;
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        textsWithIdentifiers += label->text().contains(QStringLiteral("_NET_WM_DESKTOP")) &&
                                label->objectName() != QStringLiteral("commandBlock");
    }
    ASSERT_EQ(textsWithIdentifiers, 2);  // the warning and the fifth step
    const QStringList lines = recorder.lines();
    for (const QString& identifier :
         {QStringLiteral("_NET_WM_DESKTOP"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")}) {
        int whole = 0;
        for (const QString& line : lines) {
            whole += static_cast<int>(line.count(identifier));
        }
        // And once in the command, which reads left to right anyway.
        EXPECT_EQ(whole, textsWithIdentifiers + 1)
            << identifier.toStdString() << " in " << lines.join(u'\n').toStdString();
    }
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
