// The log viewer: reads off the main thread one at a time, keeps the last
// good lines behind a failed read, filters by category and to errors, copies
// what it shows as text and opens the log store.
#include "TessarineApp/Logs/LogViewerView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "SettingsTestSupport.h"
#include "TessarineApp/Logs/LogWindowController.h"
#include "TessarineApp/Settings/UiText.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine {
namespace {

class LogViewerViewTest : public SettingsFixture {
  protected:
    // 1 h 2 min 3.456 s after midnight UTC of the Sim boot day.
    void append(const char* category, std::int32_t level, const char* message, int offsetMs = 0) {
        // Every entry uses the app's own bundle id, so the reader keeps it. The offset from
        // bootDate decides the line's place in date order.
        desktop.log().append({desktop.log().bootDate + std::chrono::milliseconds(offsetMs),
                              kAppBundleId, category, level, message});
    }

    // Reads the log: the read and its hop back to the main queue run on the
    // Sim scheduler.
    void load(LogViewerView& view) {
        view.reload();
        // reload only queues work. Running the Sim scheduler until idle carries out the read and
        // its hop back, so the view's state is final when load returns.
        desktop.runUntilIdle();
    }

    QString contentMessage(const LogViewerView& view) {
        const QLabel* message = view.findChild<QLabel*>("contentMessage");
        // A hidden label gives an empty string, so comparing with a UiText message also checks
        // that the message is visible.
        return message->isVisibleTo(&view) ? message->text() : QString();
    }

    bool copyEnabled(const LogViewerView& view) {
        return view.findChild<QPushButton*>("copyAll")->isEnabled();
    }

    // Turns lines into their message strings so expectations can compare plain vectors.
    std::vector<std::string> messages(const std::vector<LogReader::Line>& lines) {
        std::vector<std::string> result;
        for (const LogReader::Line& line : lines) {
            result.push_back(line.message);
        }
        return result;
    }
};

TEST_F(LogViewerViewTest, NothingWrittenShowsEmptyAndDisablesCopy) {
    LogViewerView view;
    load(view);
    EXPECT_FALSE(view.isLoading());
    // With no lines, the content label shows the empty text and Copy stays disabled.
    EXPECT_EQ(contentMessage(view), UiText::text("settings.logs.empty"));
    EXPECT_FALSE(copyEnabled(view));
}

TEST_F(LogViewerViewTest, OneReadAtATimeWithRefreshDisabledMeanwhile) {
    append("app", 3, "hello");
    LogViewerView view;
    // The scheduler has not run yet, so the read is still pending. The loading flag, the disabled
    // refresh button and the loading message can be checked meanwhile.
    view.reload();
    EXPECT_TRUE(view.isLoading());
    EXPECT_FALSE(view.findChild<QPushButton*>("refresh")->isEnabled());
    EXPECT_EQ(contentMessage(view), UiText::text("settings.logs.loading"));
    // A second reload during a pending read queues nothing more. runUntilIdle then reports 2
    // tasks: the single read and its hop back.
    view.reload();
    EXPECT_EQ(desktop.runUntilIdle(), 2u);  // one read, one hop back
    EXPECT_FALSE(view.isLoading());
    EXPECT_TRUE(view.findChild<QPushButton*>("refresh")->isEnabled());
    EXPECT_EQ(messages(view.lines()), std::vector<std::string>{"hello"});
}

TEST_F(LogViewerViewTest, FailedReadHidesOldLinesUntilTheNextGoodOne) {
    append("app", 3, "first");
    LogViewerView view;
    load(view);
    desktop.log().readError = "store gone";
    load(view);
    // After the failure the content label shows loadFailed, yet lines() still keeps the earlier
    // good line.
    EXPECT_TRUE(view.loadFailed());
    EXPECT_EQ(contentMessage(view), UiText::text("settings.logs.loadFailed"));
    EXPECT_EQ(messages(view.lines()), std::vector<std::string>{"first"});

    desktop.log().readError.reset();
    // The 1 ms offset keeps "second" after "first" in date order.
    append("app", 3, "second", 1);
    load(view);
    EXPECT_FALSE(view.loadFailed());
    EXPECT_EQ(messages(view.lines()), (std::vector<std::string>{"first", "second"}));
    const QListView* list = view.findChild<QListView*>("logList");
    EXPECT_TRUE(list->isVisibleTo(&view));
    // Each row is formatted as time, bracketed category, then message, so row 1's text ends in "]
    // second".
    EXPECT_TRUE(list->model()->index(1, 0).data().toString().endsWith("] second"));
}

TEST_F(LogViewerViewTest, ARefreshRebuildsTheListOnce) {
    // Regression: a refresh rebuilt every line when the read began and again
    // when it ended.
    append("app", 3, "first");
    LogViewerView view;
    load(view);
    // The spy is attached after the first load, so only the second load's resets are counted.
    QSignalSpy rebuilds(&view.model(), &QAbstractItemModel::modelReset);
    load(view);
    EXPECT_EQ(rebuilds.count(), 1);
}

TEST_F(LogViewerViewTest, CategoryAndErrorFiltersCombine) {
    append("capture", 3, "capture notice", 1);
    append("apply", 4, "apply error", 2);
    append("app", 5, "app fault", 3);
    append("app", 0, "app undefined", 4);
    append("custom", 4, "unknown category error", 5);
    LogViewerView view;
    load(view);

    // "__all__" matches every category. Errors-only keeps store levels 4 and 5 and drops 3 and 0.
    // A category with no lines ("space") gives an empty list, and "custom" still shows under
    // "__all__".
    const struct {
        const char* category;
        bool errorsOnly;
        std::vector<std::string> expected;
    } cases[] = {
        {"__all__",
         false,
         {"capture notice", "apply error", "app fault", "app undefined", "unknown category error"}},
        {"__all__", true, {"apply error", "app fault", "unknown category error"}},
        {"app", false, {"app fault", "app undefined"}},
        {"app", true, {"app fault"}},
        {"capture", true, {}},
        {"space", false, {}},
    };
    for (const auto& c : cases) {
        view.setCategoryFilter(c.category);
        view.setErrorsOnly(c.errorsOnly);
        EXPECT_EQ(messages(view.filteredLines()), c.expected) << c.category << c.errorsOnly;
        // Copy All is enabled exactly when the filtered list is not empty.
        EXPECT_EQ(copyEnabled(view), !c.expected.empty()) << c.category << c.errorsOnly;
        if (c.expected.empty()) {
            EXPECT_EQ(contentMessage(view), UiText::text("settings.logs.empty"));
        }
    }
}

TEST_F(LogViewerViewTest, ScrollsToTheEndOnlyWhenTheShownCountChanges) {
    for (int i = 0; i < 200; ++i) {
        // 200 lines, alternating between two categories, overflow a 300-pixel-high list. Filtering
        // to one category halves the shown count.
        append(i % 2 == 0 ? "app" : "capture", 3, "line", i);
    }
    LogViewerView view;
    view.resize(600, 300);
    view.show();
    desktop.runUntilIdle();
    QCoreApplication::processEvents();
    QScrollBar* scroll = view.findChild<QListView*>("logList")->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    scroll->setValue(0);
    // The count is still 200 after a reload, so the scroll position the user chose stays at 0.
    load(view);
    EXPECT_EQ(scroll->value(), 0);

    // Going from 200 shown lines to 100 changes the count, so the list jumps to its end.
    view.setCategoryFilter("app");
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // A failed read hides the list; when a good read brings it back, even
    // with the same count, it shows its end.
    scroll->setValue(0);
    desktop.log().readError = "store gone";
    load(view);
    desktop.log().readError.reset();
    load(view);
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(LogViewerViewTest, CopyAllAndCopyTakeTheShownOrSelectedLinesAsText) {
    // 01:02:03.456 UTC (the tests run in UTC).
    desktop.log().bootDate = Date(std::chrono::milliseconds(86400000LL * 20000 + 3723456));
    append("capture", 3, "Saved 3 windows", 0);
    append("apply", 4, "Failed: [x] \"quoted\" <b>", 1);
    append("app", 1, "debug line", 2);
    LogViewerView view;
    load(view);
    // copyText joins lines with "\n" and adds no trailing newline. Brackets, quotes and angle
    // brackets pass through unchanged.
    EXPECT_EQ(LogViewerView::copyText(view.filteredLines()),
              "01:02:03.456 [capture] Saved 3 windows\n"
              "01:02:03.457 [apply] Failed: [x] \"quoted\" <b>\n"
              "01:02:03.458 [app] debug line");

    view.setErrorsOnly(true);
    // With errors-only on, Copy All copies just the one error line that is shown.
    view.findChild<QPushButton*>("copyAll")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "01:02:03.457 [apply] Failed: [x] \"quoted\" <b>");

    // The copy key takes the selected rows in list order (the list view's
    // own would take only the current one).
    view.setErrorsOnly(false);
    QListView* list = view.findChild<QListView*>("logList");
    // Rows are selected in the order 2 then 0. The copied text still comes out in list order, 0
    // then 2.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "01:02:03.456 [capture] Saved 3 windows\n01:02:03.458 [app] debug line");
}

TEST_F(LogViewerViewTest, ErrorLinesAreDrawnInRed) {
    append("app", 3, "an ordinary notice line", 0);
    append("apply", 4, "an error line in red", 1);
    LogViewerView view;
    view.resize(600, 300);
    view.show();
    desktop.runUntilIdle();
    QCoreApplication::processEvents();
    QListView* list = view.findChild<QListView*>("logList");
    const QImage pixels = list->viewport()->grab().toImage();
    // Counts strongly red pixels across the whole width of a row. Row rectangles are in logical
    // coordinates, so they are scaled by the grab's device pixel ratio.
    const auto redPixelsInRow = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor pixel =
                    pixels.pixelColor(x * pixels.devicePixelRatio(), y * pixels.devicePixelRatio());
                count += pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90;
            }
        }
        return count;
    };
    // The notice row has no red pixels, while the error row has more than 20.
    EXPECT_EQ(redPixelsInRow(0), 0);
    EXPECT_GT(redPixelsInRow(1), 20);
}

TEST_F(LogViewerViewTest, OpenLogOpensTheStoreFileWhenThereIsOne) {
    LogViewerView view;
    // Before the fake log has a location, opening the store opens no file.
    view.openLogStore();
    EXPECT_TRUE(desktop.workspace().openedFiles().empty());
    // Once the log reports a file path, the openLog button hands that path to the workspace.
    desktop.log().location = "/tmp/tessarine/log.jsonl";
    view.findChild<QPushButton*>("openLog")->click();
    EXPECT_EQ(desktop.workspace().openedFiles(),
              std::vector<std::string>{"/tmp/tessarine/log.jsonl"});
}

TEST_F(LogViewerViewTest, WindowIsTitledSizedAndReadsWhenShown) {
    append("app", 3, "on show");
    LogWindowController controller;
    EXPECT_EQ(controller.window()->windowTitle(), UiText::text("settings.logs.window.title"));
    // Building the controller titles and sizes the window but neither shows it nor reads. The read
    // starts with showWindow.
    EXPECT_EQ(controller.window()->size(), QSize(720, 460));
    EXPECT_FALSE(controller.window()->isVisible());
    controller.showWindow();
    desktop.runUntilIdle();
    EXPECT_EQ(messages(controller.view()->lines()), std::vector<std::string>{"on show"});
}

}  // namespace
}  // namespace tessarine
