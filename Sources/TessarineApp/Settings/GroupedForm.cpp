// The grouped-form look: palette colours only, so that the panes follow the
// desktop's light or dark theme, and layouts that mirror by themselves for
// right-to-left languages.
#include "TessarineApp/Settings/GroupedForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "TessarineApp/Catalog/AppCatalog.h"
#include "TessarineApp/Settings/ElidingLabel.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

constexpr int kMargin = 16;
constexpr int kRowPadding = 8;

}  // namespace

GroupedForm::GroupedForm(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), layout_(new QVBoxLayout(content_)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No tab stop of its own (it draws no focus): a control inside scrolls
    // into view when Tab reaches it.
    setFocusPolicy(Qt::NoFocus);
    layout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout_->setSpacing(12);
    layout_->addStretch(1);
    setWidget(content_);
}

QFrame* GroupedForm::addSection(const QString& header) {
    if (!header.isEmpty()) {
        QLabel* title = new QLabel(header);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setObjectName(QStringLiteral("sectionHeader"));
        layout_->insertWidget(layout_->count() - 1, title);
    }
    QFrame* section = new QFrame;
    section->setObjectName(QStringLiteral("formSection"));
    section->setFrameShape(QFrame::StyledPanel);
    section->setAutoFillBackground(true);
    section->setBackgroundRole(QPalette::Base);
    QVBoxLayout* rows = new QVBoxLayout(section);
    rows->setContentsMargins(10, 2, 10, 2);
    rows->setSpacing(0);
    layout_->insertWidget(layout_->count() - 1, section);
    return section;
}

QWidget* GroupedForm::addRow(QFrame* section, QWidget* row) {
    QVBoxLayout* rows = static_cast<QVBoxLayout*>(section->layout());
    QWidget* container = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rows->count() > 0) {
        QFrame* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Midlight);
        layout->addWidget(line);
    }
    row->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    layout->addWidget(row);
    rows->addWidget(container);
    return container;
}

QSize GroupedForm::minimumSizeHint() const {
    // A row wider than the viewport would be cut at the trailing edge.
    const int width = content_->minimumSizeHint().width() + 2 * frameWidth() +
                      verticalScrollBar()->sizeHint().width();
    return QSize(width, QScrollArea::minimumSizeHint().height());
}

bool GroupedForm::eventFilter(QObject* watched, QEvent* event) {
    // A text of another length (a new language) or a row shown or hidden
    // changes what the form needs; the layout around it asks again.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void GroupedForm::clear() {
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(0);
        delete item->widget();
        delete item;
    }
}

namespace FormRows {

void setTextColor(QWidget* widget, const QColor& color) {
    // A label's text role follows its background: on a section (Base) it
    // draws in Text, elsewhere in WindowText; buttons use ButtonText. Every
    // one is set, or the colour shows only on some backgrounds.
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, color);
    }
    widget->setPalette(palette);
}

void makeSecondary(QWidget* widget) {
    setTextColor(widget, widget->palette().color(QPalette::PlaceholderText));
}

QLabel* label(const QString& text, bool secondary) {
    QLabel* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        makeSecondary(label);
    }
    return label;
}

QWidget* valueRow(const QString& labelText, QWidget* value) {
    QWidget* row = new QWidget;
    QHBoxLayout* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = label(labelText);
    title->setObjectName(QStringLiteral("rowLabel"));
    layout->addWidget(title, 1);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    return row;
}

QWidget* valueRow(const QString& labelText, const QString& valueText) {
    QLabel* value = new QLabel(valueText);
    value->setTextFormat(Qt::PlainText);
    value->setObjectName(QStringLiteral("rowValue"));
    makeSecondary(value);
    return valueRow(labelText, value);
}

QWidget* symbolRow(const QIcon& icon, const QString& text, const QColor& color) {
    QWidget* row = new QWidget;
    QHBoxLayout* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* symbol = new QLabel;
    symbol->setPixmap(icon.pixmap(16, 16));
    symbol->setAlignment(Qt::AlignTop);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    QLabel* message = label(text);
    message->setObjectName(QStringLiteral("symbolRowText"));
    if (color.isValid()) {
        setTextColor(message, color);
    }
    layout->addWidget(message, 1);
    return row;
}

QWidget* applicationWindowRow(const QString& objectName, const std::string& bundleId,
                              const std::optional<std::string>& title) {
    QWidget* row = new QWidget;
    row->setObjectName(objectName);
    QHBoxLayout* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* icon = new QLabel;
    icon->setPixmap(AppCatalog::icon(bundleId));
    layout->addWidget(icon);
    QLabel* name = new QLabel(AppCatalog::displayName(bundleId));
    name->setObjectName(QStringLiteral("applicationName"));
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    if (title && !title->empty()) {
        // The title reads in its own direction, whatever the pane's.
        ElidingLabel* hint =
            new ElidingLabel(QStringLiteral("- ") + UiText::isolated(UiText::fromUtf8(*title)));
        hint->setObjectName(QStringLiteral("titleHint"));
        makeSecondary(hint);
        layout->addWidget(hint, 1);
    } else {
        layout->addStretch(1);
    }
    return row;
}

QString chevron(bool open, Qt::LayoutDirection direction) {
    if (open) {
        return QStringLiteral("▾");
    }
    return direction == Qt::RightToLeft ? QStringLiteral("◂") : QStringLiteral("▸");
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace FormRows
}  // namespace tessarine
