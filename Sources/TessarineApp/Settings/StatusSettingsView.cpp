// The Status pane. Its widgets are built once and updated in place on every
// change of AppState, so that a button is never deleted while it reports a
// click; only the failed-window rows, which hold no controls, are rebuilt.
#include "TessarineApp/Settings/StatusSettingsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/DateText.h"
#include "TessarineApp/Settings/GroupedForm.h"
#include "TessarineApp/Settings/RowButton.h"
#include "TessarineApp/Settings/UiColors.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

// Builds an empty form row and hands back its label and value labels, found by their object names,
// so render can write the texts later.
QWidget* valueRow(QLabel*& label, QLabel*& value) {
    QWidget* row = FormRows::valueRow(QString(), QString());
    label = row->findChild<QLabel*>(QStringLiteral("rowLabel"));
    value = row->findChild<QLabel*>(QStringLiteral("rowValue"));
    return row;
}

// The button sits on the leading edge and the stretch takes the rest of the width.
QWidget* buttonRow(QPushButton* button) {
    QWidget* row = new QWidget;
    QHBoxLayout* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

// Adds a named, initially empty problem section with a symbol row in the problem colour; the text
// label comes back through `text`, and the section is returned so render can show or hide it.
QWidget* problemSection(GroupedForm* form, QStyle::StandardPixmap symbol, QLabel*& text,
                        const char* name) {
    QFrame* section = form->addSection();
    section->setObjectName(QString::fromLatin1(name));
    QWidget* row = FormRows::symbolRow(QApplication::style()->standardIcon(symbol), QString(),
                                       UiColors::problem(form->palette()));
    text = row->findChild<QLabel*>(QStringLiteral("symbolRowText"));
    GroupedForm::addRow(section, row);
    return section;
}

}  // namespace

// Sections are added in their order on screen: problems, window manager access, status, logs. All
// texts start empty and are filled by the render call at the end.
StatusSettingsView::StatusSettingsView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupedForm* form = new GroupedForm;
    layout->addWidget(form);

    criticalSection_ = problemSection(form, QStyle::SP_MessageBoxCritical, criticalText_,
                                      "criticalFailureSection");
    captureSection_ =
        problemSection(form, QStyle::SP_MessageBoxWarning, captureText_, "captureHealthSection");
    captureFailureSection_ = problemSection(form, QStyle::SP_MessageBoxWarning, captureFailureText_,
                                            "captureFailureSection");
    loginSection_ =
        problemSection(form, QStyle::SP_MessageBoxWarning, loginText_, "loginItemSection");
    loginButton_ = new QPushButton;
    loginButton_->setObjectName(QStringLiteral("loginItemButton"));
    // problemSection hands back the section as QWidget*, but it was created by addSection as a
    // QFrame, which addRow needs.
    GroupedForm::addRow(static_cast<QFrame*>(loginSection_), buttonRow(loginButton_));
    connect(loginButton_, &QPushButton::clicked, this,
            [] { AppEnvironment::platform().loginService.openSystemSettingsLoginItems(); });

    QFrame* accessibility = form->addSection();
    accessibility->setObjectName(QStringLiteral("accessibilitySection"));
    GroupedForm::addRow(accessibility, valueRow(accessibilityLabel_, accessibilityValue_));
    accessibilityExplanation_ = FormRows::label(QString(), true);
    accessibilityExplanation_->setObjectName(QStringLiteral("accessibilityExplanation"));
    // The explanation and button rows are kept so render can hide them as a whole, not just their
    // contents.
    accessibilityExplanationRow_ = GroupedForm::addRow(accessibility, accessibilityExplanation_);
    accessibilityButton_ = new QPushButton;
    accessibilityButton_->setObjectName(QStringLiteral("accessibilityButton"));
    accessibilityButtonRow_ = GroupedForm::addRow(accessibility, buttonRow(accessibilityButton_));
    // The result is not examined: a desktop without such settings leaves the
    // click without effect, as a URL that cannot be opened would.
    connect(accessibilityButton_, &QPushButton::clicked, this,
            [] { AppEnvironment::platform().workspace.openAccessibilitySettings(); });

    QFrame* status = form->addSection();
    status->setObjectName(QStringLiteral("statusSection"));
    GroupedForm::addRow(status, valueRow(captureHealthLabel_, captureHealthValue_));
    lastHealthyRow_ = GroupedForm::addRow(status, valueRow(lastHealthyLabel_, lastHealthyValue_));
    GroupedForm::addRow(status, valueRow(trackedLabel_, trackedValue_));
    GroupedForm::addRow(status, valueRow(lastApplyLabel_, lastApplyValue_));

    QWidget* failed = new QWidget;
    QVBoxLayout* failedLayout = new QVBoxLayout(failed);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    failedLayout->setSpacing(4);
    failedDisclosure_ = new RowButton;
    failedDisclosure_->setObjectName(QStringLiteral("failedDisclosure"));
    failedDisclosure_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    failedDisclosure_->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    // Flipping the flag and re-rendering rebuilds only the failed-window rows; the disclosure
    // button itself is never deleted, so it survives its own click.
    connect(failedDisclosure_, &QToolButton::clicked, this, [this] {
        failedExpanded_ = !failedExpanded_;
        render();
    });
    QHBoxLayout* disclosureRow = new QHBoxLayout;
    disclosureRow->setContentsMargins(0, 0, 0, 0);
    disclosureRow->addWidget(failedDisclosure_);
    disclosureRow->addStretch(1);
    failedLayout->addLayout(disclosureRow);
    failedList_ = new QWidget;
    failedList_->setObjectName(QStringLiteral("failedList"));
    QVBoxLayout* listLayout = new QVBoxLayout(failedList_);
    // The 14-pixel leading margin sets the failed windows in under the disclosure.
    listLayout->setContentsMargins(14, 0, 0, 0);
    listLayout->setSpacing(4);
    failedLayout->addWidget(failedList_);
    // failedRow_ is the whole block, disclosure and list, hidden together when there is nothing to
    // report.
    failedRow_ = GroupedForm::addRow(status, failed);

    GroupedForm::addRow(status, valueRow(spaceLabel_, spaceValue_));

    QFrame* logs = form->addSection();
    showLogsButton_ = new QPushButton;
    showLogsButton_->setObjectName(QStringLiteral("showLogsButton"));
    GroupedForm::addRow(logs, buttonRow(showLogsButton_));
    connect(showLogsButton_, &QPushButton::clicked, this, [this] { state_.showLogs(); });

    connect(&state_, &AppState::stateChanged, this, &StatusSettingsView::render);
    // The catalog takes a new language only after the change is announced:
    // draw the texts again once it has.
    connect(&state_, &AppState::languageOverrideChanged, this, &StatusSettingsView::render,
            Qt::QueuedConnection);
    // Filled once here so the pane shows current values before any change is published.
    render();
}

// For example, a restore that matched 5 windows and applied 3 gives "3/5".
QString StatusSettingsView::lastApplyValue() const {
    const std::optional<ApplyResult>& result = state_.lastApplyResult();
    if (!result) {
        return QStringLiteral("-");
    }
    return UiText::number(result->applied) + u'/' + UiText::number(result->matched);
}

// Measured against the platform clock's current date, in the current interface language, with
// units written out in full.
QString StatusSettingsView::lastHealthyCaptureValue() const {
    const std::optional<Date> date = state_.lastHealthyCaptureAt();
    if (!date) {
        return QStringLiteral("-");
    }
    return DateText::relative(*date, AppEnvironment::platform().clock.dateNow(),
                              UiText::currentLanguage(), DateText::RelativeStyle::fullUnits);
}

// Every text is set again on each call, so a language change and a state change take the same
// path; only visibility depends on the state.
void StatusSettingsView::render() {
    // A section is shown only while its message exists, and its text is cleared when the message
    // is absent.
    const auto showMessage = [](QWidget* section, QLabel* text,
                                const std::optional<std::string>& message) {
        section->setVisible(message.has_value());
        text->setText(message ? UiText::fromUtf8(*message) : QString());
    };
    showMessage(criticalSection_, criticalText_, state_.criticalFailureMessage());
    showMessage(captureSection_, captureText_, state_.captureHealthMessage());
    showMessage(captureFailureSection_, captureFailureText_, state_.captureFailureMessage());
    showMessage(loginSection_, loginText_, state_.loginItemMessage());
    loginButton_->setText(UiText::text("settings.status.loginItem.openButton"));

    const bool trusted = state_.isAccessibilityTrusted();
    accessibilityLabel_->setText(UiText::text("settings.status.accessibility.label"));
    accessibilityValue_->setText(trusted ? UiText::text("settings.status.value.granted")
                                         : UiText::text("settings.status.value.notGranted"));
    const char* explanation = nullptr;
    // Once access is granted the shortfall is ignored, so no explanation shows even if one is
    // still reported.
    switch (trusted ? AXTrustShortfall::none : state_.trustShortfall()) {
        case AXTrustShortfall::noWindowManager:
            explanation = "settings.status.accessibility.noWindowManager";
            break;
        case AXTrustShortfall::noClientList:
            explanation = "settings.status.accessibility.noClientList";
            break;
        case AXTrustShortfall::none:
            break;
    }
    accessibilityExplanationRow_->setVisible(explanation != nullptr);
    accessibilityExplanation_->setText(explanation != nullptr ? UiText::text(explanation)
                                                              : QString());
    // The button that opens the system settings shows only while access is missing.
    accessibilityButtonRow_->setVisible(!trusted);
    accessibilityButton_->setText(UiText::text("settings.status.accessibility.openButton"));

    // A stall is taken to mean that a capture health message is present.
    const bool stalled = state_.captureHealthMessage().has_value();
    captureHealthLabel_->setText(UiText::text("settings.status.captureHealth.label"));
    // Moves that cannot be saved outweigh a stall: nothing captured lasts.
    captureHealthValue_->setText(state_.captureFailureMessage()
                                     ? UiText::text("settings.status.value.failing")
                                 : stalled ? UiText::text("settings.status.value.stalled")
                                           : UiText::text("settings.status.value.healthy"));
    // Shown while stalled even without a date (then its value reads "-"), and hidden while healthy
    // with no capture recorded yet.
    lastHealthyRow_->setVisible(stalled || state_.lastHealthyCaptureAt().has_value());
    lastHealthyLabel_->setText(UiText::text("settings.status.lastHealthyCapture.label"));
    lastHealthyValue_->setText(lastHealthyCaptureValue());
    trackedLabel_->setText(UiText::text("settings.status.trackedWindows.label"));
    trackedValue_->setText(UiText::number(state_.trackedWindowCount()));
    lastApplyLabel_->setText(UiText::text("settings.status.lastApply.label"));
    lastApplyValue_->setText(lastApplyValue());
    renderFailedWindows();
    spaceLabel_->setText(UiText::text("settings.status.spaceBinding.label"));
    spaceValue_->setText(state_.isSpaceBindingAvailable()
                             ? UiText::text("settings.status.value.available")
                             : UiText::text("settings.status.value.unavailable"));
    showLogsButton_->setText(UiText::text("settings.status.showLogs.button"));
}

// The block appears only when a last restore exists and its `failed` count is at least 1; the
// header's count is the size of the failedWindows list, not the `failed` field.
void StatusSettingsView::renderFailedWindows() {
    const std::optional<ApplyResult>& result = state_.lastApplyResult();
    const bool shown = result && result->failed >= 1;
    failedRow_->setVisible(shown);
    QLayout* rows = failedList_->layout();
    // Cleared before the early returns, so hidden or collapsed states never keep rows from an
    // earlier result.
    FormRows::clearLayout(rows);
    if (!shown) {
        return;
    }
    // For two failed windows, expanded, this reads chevron, two spaces, the label, ": " and "2";
    // the chevron takes the layout direction, so it mirrors under right-to-left languages.
    failedDisclosure_->setText(
        FormRows::chevron(failedExpanded_, layoutDirection()) + QStringLiteral("  ") +
        UiText::text("settings.status.failed.label") + QStringLiteral(": ") +
        UiText::number(static_cast<long long>(result->failedWindows.size())));
    // Rows are built only while expanded, so a collapsed list holds no widgets at all.
    failedList_->setVisible(failedExpanded_);
    if (!failedExpanded_) {
        return;
    }
    for (const FailedWindow& window : result->failedWindows) {
        // One row per failed window, showing its bundle id and title; these rows hold no controls,
        // which is why they can be rebuilt on every render.
        rows->addWidget(FormRows::applicationWindowRow(QStringLiteral("failedWindowRow"),
                                                       window.bundleId, window.title));
    }
}

}  // namespace tessarine
