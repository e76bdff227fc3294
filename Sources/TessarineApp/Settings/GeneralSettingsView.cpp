// The General pane, updated in place on every change of AppState (the
// language picker must survive the redraw that its own choice causes).
#include "TessarineApp/Settings/GeneralSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "TessarineApp/Delegate/AppState.h"
#include "TessarineApp/Logging/TessarineLog.h"
#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/FramedCheckBox.h"
#include "TessarineApp/Settings/GroupedForm.h"
#include "TessarineApp/Settings/UiText.h"
#include "TessarineApp/System/LoginItem.h"

namespace tessarine {

namespace {

// Each language named in its own language and script, so that it stays
// readable whatever the interface shows; never looked up in the catalog.
QString languageName(AppLanguage language) {
    switch (language.value()) {
        case AppLanguage::system:
            return UiText::text("settings.general.language.system");
        case AppLanguage::en:
            return QStringLiteral("English");
        case AppLanguage::ru:
            return QStringLiteral("Русский");
        case AppLanguage::es:
            return QStringLiteral("Español");
        case AppLanguage::fa:
            return QStringLiteral("فارسی");
    }
    return {};
}

QWidget* controlRow(QLabel*& label, QWidget* control) {
    QWidget* row = FormRows::valueRow(QString(), control);
    label = row->findChild<QLabel*>(QStringLiteral("rowLabel"));
    label->setBuddy(control);
    return row;
}

void setLabel(QLabel* label, QCheckBox* control, const QString& text) {
    label->setText(text);
    control->setAccessibleName(text);
}

}  // namespace

QString GeneralSettingsView::versionText(const std::optional<std::string>& shortVersion,
                                         const std::optional<std::string>& build) {
    const QString version = shortVersion ? UiText::fromUtf8(*shortVersion) : QStringLiteral("-");
    if (!build || build->empty() || *build == "0") {
        return version;
    }
    return version + QStringLiteral(" (") + UiText::fromUtf8(*build) + u')';
}

GeneralSettingsView::GeneralSettingsView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupedForm* form = new GroupedForm;
    layout->addWidget(form);

    QFrame* header = form->addSection();
    QWidget* headerRow = new QWidget;
    QHBoxLayout* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    QLabel* icon = new QLabel;
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) {
        appIcon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    }
    // Drawn for the screen's pixel ratio (the SVG renders at any size), so
    // it is neither blurred nor cropped at 200 %.
    icon->setPixmap(appIcon.pixmap(QSize(48, 48), icon->devicePixelRatioF()));
    icon->setFixedSize(48, 48);
    headerLayout->addWidget(icon);
    tagline_ = FormRows::label(QString(), true);
    tagline_->setObjectName(QStringLiteral("tagline"));
    headerLayout->addWidget(tagline_, 1);
    GroupedForm::addRow(header, headerRow);

    QFrame* settings = form->addSection();
    launchAtLogin_ = new FramedCheckBox;
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
    GroupedForm::addRow(settings, controlRow(launchAtLoginLabel_, launchAtLogin_));
    showInDock_ = new FramedCheckBox;
    showInDock_->setObjectName(QStringLiteral("showInDock"));
    GroupedForm::addRow(settings, controlRow(showInDockLabel_, showInDock_));
    language_ = new QComboBox;
    language_->setObjectName(QStringLiteral("languagePicker"));
    for (const AppLanguage language : AppLanguage::allCases()) {
        language_->addItem(languageName(language), static_cast<int>(language.value()));
    }
    GroupedForm::addRow(settings, controlRow(languageLabel_, language_));
    version_ = new QLabel;
    version_->setObjectName(QStringLiteral("version"));
    FormRows::makeSecondary(version_);
    GroupedForm::addRow(settings, controlRow(versionLabel_, version_));

    connect(launchAtLogin_, &QCheckBox::clicked, this, &GeneralSettingsView::setLaunchAtLogin);
    connect(showInDock_, &QCheckBox::clicked, this,
            [this](bool checked) { state_.setShowInDock(checked); });
    connect(language_, &QComboBox::activated, this, [this](int index) {
        state_.setLanguageOverride(
            static_cast<AppLanguage::Value>(language_->itemData(index).toInt()));
    });
    connect(&state_, &AppState::stateChanged, this, &GeneralSettingsView::render);
    // The catalog takes a new language only after the change is announced:
    // draw the texts again once it has.
    connect(&state_, &AppState::languageOverrideChanged, this, &GeneralSettingsView::render,
            Qt::QueuedConnection);
    render();
}

void GeneralSettingsView::setLaunchAtLogin(bool enabled) {
    try {
        LoginItem::set(enabled);
    } catch (const std::exception& error) {
        TessarineLog::app().error("Failed to update login item: %{public}s", {error.what()});
        // The switch falls back to the published value.
        render();
        return;
    }
    state_.setLaunchAtLoginEnabled(AppEnvironment::platform().loginService.status() ==
                                   SMAppServiceStatus::enabled);
    state_.setLoginItemMessage(std::nullopt);
}

void GeneralSettingsView::render() {
    tagline_->setText(UiText::text("settings.general.tagline"));
    // The texts stand in labels beside the controls: a screen reader reads
    // each switch by the name given here, the picker by its label.
    setLabel(launchAtLoginLabel_, launchAtLogin_, UiText::text("settings.general.launchAtLogin"));
    launchAtLogin_->setChecked(state_.isLaunchAtLoginEnabled());
    setLabel(showInDockLabel_, showInDock_, UiText::text("settings.general.showInDock"));
    showInDock_->setChecked(state_.showInDock());
    languageLabel_->setText(UiText::text("settings.general.language.label"));
    language_->setItemText(0, languageName(AppLanguage::system));
    language_->setCurrentIndex(
        language_->findData(static_cast<int>(state_.languageOverride().value())));
    versionLabel_->setText(UiText::text("settings.general.version.label"));
    version_->setText(
        versionText(std::string(TESSARINE_VERSION), std::string(TESSARINE_BUILD_NUMBER)));
}

}  // namespace tessarine
