// The log viewer. The list is a read-only plain-text view: it lays out only
// what scrolls into view, keeps every line selectable, and never interprets
// a message (window titles are outside text) as markup.
#include "TessarineApp/Logs/LogViewerView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/DateText.h"
#include "TessarineApp/Settings/GroupedForm.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

// Wide enough for the longest known category ("capture") in the list's font.
constexpr int kCategoryColumn = 8;

bool isErrorLevel(LogReader::Level level) {
    return level == LogReader::Level::error || level == LogReader::Level::fault;
}

}  // namespace

LogViewerView::LogViewerView(QWidget* parent)
    : QWidget(parent),
      pickerLabel_(new QLabel),
      categoryPicker_(new QComboBox),
      errorsOnlySwitch_(new QCheckBox),
      refreshButton_(new QPushButton),
      copyAllButton_(new QPushButton),
      openLogButton_(new QPushButton),
      content_(new QStackedWidget),
      message_(new QLabel),
      list_(new QPlainTextEdit) {
    setMinimumSize(560, 360);
    categoryPicker_->setObjectName(QStringLiteral("categoryPicker"));
    errorsOnlySwitch_->setObjectName(QStringLiteral("errorsOnly"));
    refreshButton_->setObjectName(QStringLiteral("refresh"));
    copyAllButton_->setObjectName(QStringLiteral("copyAll"));
    openLogButton_->setObjectName(QStringLiteral("openLog"));
    message_->setObjectName(QStringLiteral("contentMessage"));
    list_->setObjectName(QStringLiteral("logList"));

    categoryPicker_->addItem(QString(), QString::fromLatin1(kAllCategories));
    for (const char* category : knownCategories) {
        categoryPicker_->addItem(QString::fromLatin1(category), QString::fromLatin1(category));
    }
    categoryPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    QWidget* toolbar = new QWidget;
    QHBoxLayout* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(12, 8, 12, 8);
    tools->setSpacing(12);
    pickerLabel_->setBuddy(categoryPicker_);
    QHBoxLayout* picker = new QHBoxLayout;
    picker->setSpacing(6);
    picker->addWidget(pickerLabel_);
    picker->addWidget(categoryPicker_);
    tools->addLayout(picker);
    tools->addWidget(errorsOnlySwitch_);
    tools->addStretch(1);
    tools->addWidget(refreshButton_);
    tools->addWidget(copyAllButton_);
    tools->addWidget(openLogButton_);

    QFrame* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    FormRows::makeSecondary(message_);

    list_->setReadOnly(true);
    list_->setLineWrapMode(QPlainTextEdit::NoWrap);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Log lines are written in English by the application: they read left to
    // right whatever the interface language.
    list_->setLayoutDirection(Qt::LeftToRight);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    list_->setFont(font);
    list_->document()->setDocumentMargin(12);

    content_->addWidget(message_);
    content_->addWidget(list_);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(divider);
    layout->addWidget(content_, 1);

    connect(categoryPicker_, &QComboBox::activated, this, [this](int index) {
        setCategoryFilter(categoryPicker_->itemData(index).toString().toStdString());
    });
    connect(errorsOnlySwitch_, &QCheckBox::toggled, this, &LogViewerView::setErrorsOnly);
    connect(refreshButton_, &QPushButton::clicked, this, &LogViewerView::reload);
    connect(copyAllButton_, &QPushButton::clicked, this, &LogViewerView::copyAll);
    connect(openLogButton_, &QPushButton::clicked, this, &LogViewerView::openLogStore);
    render();
}

void LogViewerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void LogViewerView::reload() {
    if (isLoading_) {
        return;
    }
    isLoading_ = true;
    render();
    Dispatch& dispatch = AppEnvironment::platform().dispatch;
    std::shared_ptr<DispatchQueue> main = dispatch.mainQueue();
    QPointer<LogViewerView> view(this);
    dispatch.globalQueue(QualityOfService::userInitiated)->async([view, main]() mutable {
        std::vector<LogReader::Line> read;
        bool failed = false;
        // Any failure, not only the store's own (an allocation failing on a
        // huge log, say), ends as a failed read: an exception must not leave
        // this block, and the view must not stay loading for good.
        try {
            read = LogReader::recentLines();
        } catch (...) {
            failed = true;
        }
        main->async([view = std::move(view), read = std::move(read), failed]() mutable {
            if (view) {
                view->finishRead(std::move(read), failed);
            }
        });
    });
}

void LogViewerView::finishRead(std::vector<LogReader::Line> lines, bool failed) {
    if (failed) {
        loadFailed_ = true;
    } else {
        lines_ = std::move(lines);
        loadFailed_ = false;
    }
    isLoading_ = false;
    render();
}

std::vector<LogReader::Line> LogViewerView::filteredLines() const {
    std::vector<LogReader::Line> result;
    for (const LogReader::Line& line : lines_) {
        if (categoryFilter_ != kAllCategories && line.category != categoryFilter_) {
            continue;
        }
        if (errorsOnly_ && !isErrorLevel(line.level)) {
            continue;
        }
        result.push_back(line);
    }
    return result;
}

void LogViewerView::setCategoryFilter(const std::string& category) {
    categoryFilter_ = category;
    render();
}

void LogViewerView::setErrorsOnly(bool errorsOnly) {
    errorsOnly_ = errorsOnly;
    render();
}

QString LogViewerView::copyText(const std::vector<LogReader::Line>& lines) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const LogReader::Line& line : lines) {
        texts.append(DateText::clockTime(line.date) + QStringLiteral(" [") +
                     UiText::fromUtf8(line.category) + QStringLiteral("] ") +
                     UiText::fromUtf8(line.message));
    }
    return texts.join(u'\n');
}

void LogViewerView::copyAll() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(copyText(filteredLines()));
}

void LogViewerView::openLogStore() {
    Platform& platform = AppEnvironment::platform();
    // Like any open request, a failure is not reported: the button simply
    // does nothing when there is no store file to show.
    if (const auto location = platform.log.storeLocation()) {
        platform.workspace.openFile(location->string());
    }
}

void LogViewerView::render() {
    // Texts are looked up at every redraw, so the window follows a change of
    // the interface language at its next refresh.
    setLayoutDirection(UiText::layoutDirection());
    pickerLabel_->setText(UiText::text("settings.logs.category.label"));
    categoryPicker_->setItemText(0, UiText::text("settings.logs.category.all"));
    errorsOnlySwitch_->setText(UiText::text("settings.logs.errorsOnly"));
    refreshButton_->setText(UiText::text("settings.logs.refresh"));
    copyAllButton_->setText(UiText::text("settings.logs.copyAll"));
    openLogButton_->setText(UiText::text("settings.logs.openConsole"));
    const int index = categoryPicker_->findData(QString::fromStdString(categoryFilter_));
    if (index >= 0) {
        categoryPicker_->setCurrentIndex(index);
    }
    {
        const QSignalBlocker blocker(errorsOnlySwitch_);
        errorsOnlySwitch_->setChecked(errorsOnly_);
    }
    const std::vector<LogReader::Line> shown = filteredLines();
    refreshButton_->setEnabled(!isLoading_);
    copyAllButton_->setEnabled(!shown.empty());

    if (loadFailed_) {
        message_->setText(UiText::text("settings.logs.loadFailed"));
        content_->setCurrentWidget(message_);
        // The list is off screen: when it comes back it shows its end.
        shownCount_ = -1;
        return;
    }
    if (shown.empty()) {
        message_->setText(
            UiText::text(isLoading_ ? "settings.logs.loading" : "settings.logs.empty"));
        content_->setCurrentWidget(message_);
        shownCount_ = 0;
        return;
    }

    const QPalette palette = list_->palette();
    QTextCharFormat secondary;
    secondary.setForeground(palette.color(QPalette::PlaceholderText));
    QTextCharFormat primary;
    primary.setForeground(palette.color(QPalette::Text));
    QTextCharFormat red;
    red.setForeground(QColor(0xD7, 0x26, 0x1E));

    QScrollBar* scroll = list_->verticalScrollBar();
    const int previousScroll = scroll->value();
    list_->clear();
    QTextCursor cursor(list_->document());
    bool first = true;
    for (const LogReader::Line& line : shown) {
        if (!first) {
            cursor.insertBlock();
        }
        first = false;
        cursor.insertText(DateText::clockTime(line.date) + QStringLiteral("  "), secondary);
        cursor.insertText(
            UiText::fromUtf8(line.category).leftJustified(kCategoryColumn) + QStringLiteral(" "),
            secondary);
        const QTextCharFormat* messageFormat = &primary;
        if (line.level == LogReader::Level::debug) {
            messageFormat = &secondary;
        } else if (isErrorLevel(line.level)) {
            messageFormat = &red;
        }
        cursor.insertText(UiText::fromUtf8(line.message), *messageFormat);
    }
    content_->setCurrentWidget(list_);
    const auto count = static_cast<std::ptrdiff_t>(shown.size());
    if (count != shownCount_) {
        list_->moveCursor(QTextCursor::End);
        list_->moveCursor(QTextCursor::StartOfLine);
        scroll->setValue(scroll->maximum());
    } else {
        scroll->setValue(previousScroll);
    }
    shownCount_ = count;
}

}  // namespace tessarine
