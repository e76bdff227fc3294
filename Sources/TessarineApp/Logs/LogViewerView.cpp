// The log viewer. The list is a list view over LogLineModel with rows of one
// size, so its layout costs nothing per line and only the rows on screen are
// drawn; rows are selectable and copied as text, and a message (window
// titles are outside text) is never interpreted as markup.
#include "TessarineApp/Logs/LogViewerView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TessarineApp/Logs/LogLineDelegate.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/FramedCheckBox.h"
#include "TessarineApp/Settings/GroupedForm.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

LogViewerView::LogViewerView(QWidget* parent)
    : QWidget(parent),
      model_(new LogLineModel(this)),
      pickerLabel_(new QLabel),
      categoryPicker_(new QComboBox),
      errorsOnlySwitch_(new FramedCheckBox),
      refreshButton_(new QPushButton),
      copyAllButton_(new QPushButton),
      openLogButton_(new QPushButton),
      content_(new QStackedWidget),
      message_(new QLabel),
      list_(new QListView) {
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

    list_->setModel(model_);
    list_->setItemDelegate(new LogLineDelegate(*model_, list_));
    // Every row has the first row's size: the layout never measures rows.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Log lines are written in English by the application: they read left to
    // right whatever the interface language.
    list_->setLayoutDirection(Qt::LeftToRight);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    list_->setFont(font);
    // The list's own copy key takes only the current row.
    list_->installEventFilter(this);

    content_->addWidget(message_);
    content_->addWidget(list_);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(divider);
    layout->addWidget(content_, 1);

    // A new filter or a new read shows the end of the list when the number
    // of shown lines changed, and keeps the scroll position otherwise.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { shownCount_ = content_->currentWidget() == list_ ? model_->rowCount() : -1; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        scrollToEndPending_ = scrollToEndPending_ || model_->rowCount() != shownCount_;
    });
    connect(categoryPicker_, &QComboBox::activated, this, [this](int index) {
        setCategoryFilter(categoryPicker_->itemData(index).toString().toStdString());
    });
    connect(errorsOnlySwitch_, &QCheckBox::toggled, this, &LogViewerView::setErrorsOnly);
    connect(refreshButton_, &QPushButton::clicked, this, &LogViewerView::reload);
    connect(copyAllButton_, &QPushButton::clicked, this, &LogViewerView::copyAll);
    connect(openLogButton_, &QPushButton::clicked, this, &LogViewerView::openLogStore);
    render();
}

QSize LogViewerView::minimumSizeHint() const {
    // At least what the toolbar needs in the current language (a fixed
    // minimum cut the Russian and Spanish texts), and never below 560 x 360.
    return QWidget::minimumSizeHint().expandedTo(QSize(560, 360));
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
    isLoading_ = false;
    if (failed) {
        loadFailed_ = true;
        render();
        return;
    }
    // Set before the list comes back from behind the failure text: it then
    // shows its end, whatever the count.
    model_->setLines(std::move(lines));
    loadFailed_ = false;
    render();
}

void LogViewerView::setCategoryFilter(const std::string& category) {
    model_->setFilter(category, model_->errorsOnly());
    render();
}

void LogViewerView::setErrorsOnly(bool errorsOnly) {
    model_->setFilter(model_->categoryFilter(), errorsOnly);
    render();
}

QString LogViewerView::copyText(const std::vector<LogReader::Line>& lines) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const LogReader::Line& line : lines) {
        texts.append(LogLineModel::copyText(line));
    }
    return texts.join(u'\n');
}

void LogViewerView::copyAll() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(copyText(filteredLines()));
}

bool LogViewerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LogViewerView::copySelection() {
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList texts;
    for (const QModelIndex& row : rows) {
        texts.append(LogLineModel::copyText(model_->lineAt(row.row())));
    }
    if (!texts.isEmpty()) {
        QGuiApplication::clipboard()->setText(texts.join(u'\n'));
    }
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
    // Texts are looked up at every redraw (a language change redraws).
    setLayoutDirection(UiText::layoutDirection());
    pickerLabel_->setText(UiText::text("settings.logs.category.label"));
    list_->setAccessibleName(UiText::text("settings.logs.list.accessibleName"));
    categoryPicker_->setItemText(0, UiText::text("settings.logs.category.all"));
    errorsOnlySwitch_->setText(UiText::text("settings.logs.errorsOnly"));
    refreshButton_->setText(UiText::text("settings.logs.refresh"));
    copyAllButton_->setText(UiText::text("settings.logs.copyAll"));
    openLogButton_->setText(UiText::text("settings.logs.openConsole"));
    const int index = categoryPicker_->findData(QString::fromStdString(model_->categoryFilter()));
    if (index >= 0) {
        categoryPicker_->setCurrentIndex(index);
    }
    {
        const QSignalBlocker blocker(errorsOnlySwitch_);
        errorsOnlySwitch_->setChecked(model_->errorsOnly());
    }
    const bool empty = model_->rowCount() == 0;
    refreshButton_->setEnabled(!isLoading_);
    copyAllButton_->setEnabled(!empty);

    if (loadFailed_) {
        message_->setText(UiText::text("settings.logs.loadFailed"));
        content_->setCurrentWidget(message_);
        return;
    }
    if (empty) {
        message_->setText(
            UiText::text(isLoading_ ? "settings.logs.loading" : "settings.logs.empty"));
        content_->setCurrentWidget(message_);
        return;
    }
    content_->setCurrentWidget(list_);
    if (scrollToEndPending_) {
        scrollToEndPending_ = false;
        list_->scrollToBottom();
    }
}

}  // namespace tessarine
