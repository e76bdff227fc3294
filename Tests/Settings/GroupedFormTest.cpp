// The grouped form scrolls only vertically: it asks the window for the room
// its widest row needs, also for a row that widens while it is shown.
#include "TessarineApp/Settings/GroupedForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "SettingsTestSupport.h"
#include "WindowTour.h"

namespace tessarine {
namespace {

using GroupedFormTest = SettingsFixture;

TEST_F(GroupedFormTest, TheWindowMakesRoomForItsWidestRow) {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    GroupedForm* form = new GroupedForm;
    layout->addWidget(form);
    QLabel* row = new QLabel(QStringLiteral("short"));
    GroupedForm::addRow(form->addSection(), row);
    window.show();
    settleEvents();
    for (const QString& text : {QStringLiteral("a row much wider than the window was at first"),
                                QStringLiteral("a row wider still, wider than the one before it, "
                                               "so the window must grow once more")}) {
        row->setText(text);
        settleEvents();
        EXPECT_GE(row->width(), row->sizeHint().width()) << text.toStdString();
        EXPECT_GE(window.width(), row->sizeHint().width()) << text.toStdString();
    }
}

}  // namespace
}  // namespace tessarine
