// The Limitations pane as one grouped form of four sections.
#include "TessarineApp/Settings/LimitationsView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "TessarineApp/Runtime/AppEnvironment.h"
#include "TessarineApp/Settings/GroupedForm.h"
#include "TessarineApp/Settings/UiColors.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

// Joins the localized step number, a period and the catalog text into one word-wrapping label, so
// step(3, key) reads "3. " followed by that key's text.
QLabel* step(int number, std::string_view key) {
    return FormRows::label(UiText::number(number) + QStringLiteral(". ") + UiText::text(key));
}

QLabel* commandBlock() {
    QLabel* block = new QLabel(QString::fromLatin1(LimitationsView::kCheckCommand));
    block->setObjectName(QStringLiteral("commandBlock"));
    // Plain text keeps the pipe, quotes and vertical bars of the command from ever being read as
    // markup.
    block->setTextFormat(Qt::PlainText);
    block->setWordWrap(true);
    // Selectable but not editable, so the user can copy the command into a terminal.
    block->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A shell command reads left to right in every language.
    block->setLayoutDirection(Qt::LeftToRight);
    block->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    block->setFont(font);
    // The selector is tied to the object name so the padding and background apply to this label
    // only; palette(alternate-base) follows the current theme.
    block->setStyleSheet(
        QStringLiteral("QLabel#commandBlock { padding: 10px; border-radius: 6px;"
                       " background-color: palette(alternate-base); }"));
    return block;
}

}  // namespace

QString LimitationsView::guideURL(const QString& text) {
    // Strict mode rejects malformed text instead of repairing it, and trimming first keeps stray
    // catalog whitespace from failing the check.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Only a web page: a catalog text must not be able to open a local file
    // or hand a custom scheme to some other program.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        // An empty result makes the constructor leave the guide button out.
        return {};
    }
    return url.toString();
}

LimitationsView::LimitationsView(QWidget* parent) : QWidget(parent) {
    // No margins, so the form fills the pane edge to edge.
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupedForm* form = new GroupedForm;
    layout->addWidget(form);

    QFrame* introduction = form->addSection();
    GroupedForm::addRow(introduction,
                        FormRows::label(UiText::text("settings.limitations.body"), true));

    QFrame* warning = form->addSection();
    GroupedForm::addRow(
        warning,
        FormRows::symbolRow(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning),
                            UiText::text("settings.limitations.warning.title"),
                            UiColors::warning(form->palette())));
    GroupedForm::addRow(warning,
                        FormRows::label(UiText::text("settings.limitations.warning.body"), true));

    QFrame* howTo = form->addSection(UiText::text("settings.limitations.howTo.title"));
    GroupedForm::addRow(howTo, step(1, "settings.limitations.howTo.step1"));
    GroupedForm::addRow(howTo, step(2, "settings.limitations.howTo.step2"));
    GroupedForm::addRow(howTo, step(3, "settings.limitations.howTo.step3"));
    GroupedForm::addRow(howTo, step(4, "settings.limitations.howTo.step4"));
    GroupedForm::addRow(howTo, commandBlock());
    GroupedForm::addRow(howTo, step(5, "settings.limitations.howTo.step5"));
    QLabel* note = FormRows::label(UiText::text("settings.limitations.howTo.note"), true);
    QFont footnote = note->font();
    // Scales the note to 85% of the label's size, so a 10 pt font becomes 8.5 pt.
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    note->setFont(footnote);
    GroupedForm::addRow(howTo, note);
    const QString url = guideURL(UiText::text("settings.limitations.howTo.guideURL"));
    if (!url.isEmpty()) {
        QPushButton* guide = new QPushButton(UiText::text("settings.limitations.howTo.guideLink"));
        guide->setObjectName(QStringLiteral("guideButton"));
        // The lambda holds its own copy of the address, and using this as the context drops the
        // connection when the view is destroyed.
        connect(guide, &QPushButton::clicked, this,
                [url] { AppEnvironment::platform().workspace.openURL(url.toStdString()); });
        QWidget* row = new QWidget;
        QHBoxLayout* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(guide);
        // The stretch keeps the button at its natural width at the leading edge instead of
        // spanning the row.
        rowLayout->addStretch(1);
        GroupedForm::addRow(howTo, row);
    }

    QFrame* afterRepair = form->addSection(UiText::text("settings.limitations.afterRepair.title"));
    GroupedForm::addRow(
        afterRepair, FormRows::label(UiText::text("settings.limitations.afterRepair.body"), true));
}

}  // namespace tessarine
