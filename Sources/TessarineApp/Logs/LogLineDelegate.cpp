// Painting log rows straight from the lines: only the rows on screen are
// ever turned into text.
#include "TessarineApp/Logs/LogLineDelegate.h"

#include <QPainter>

#include "TessarineApp/Logs/LogLineModel.h"
#include "TessarineApp/Settings/DateText.h"
#include "TessarineApp/Settings/UiColors.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

// Wide enough for the longest known category ("capture") and a space.
constexpr int kCategoryColumn = 9;
// "HH:mm:ss.SSS" and two spaces.
constexpr int kTimeColumn = 14;
// A row shows at most this much of a message (copying takes it whole): a
// line of a megabyte would cost every repaint and make the list absurdly wide.
constexpr qsizetype kShownMessage = 2000;

QColor messageColor(LogReader::Level level, const QPalette& palette) {
    switch (level) {
        case LogReader::Level::debug:
            return palette.color(QPalette::PlaceholderText);
        case LogReader::Level::error:
        case LogReader::Level::fault:
            return UiColors::problem(palette);
        case LogReader::Level::info:
        case LogReader::Level::notice:
            break;
    }
    return palette.color(QPalette::Text);
}

}  // namespace

LogLineDelegate::LogLineDelegate(const LogLineModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void LogLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_.rowCount()) {
        return;
    }
    const LogReader::Line& line = model_.lineAt(index.row());
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    if (selected) {
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    }
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    QRect text = option.rect.adjusted(kMargin, 0, 0, 0);
    const auto draw = [&](const QString& part, const QColor& color, int columns) {
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : color);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        text.setLeft(text.left() + columns * charWidth);
    };
    const QColor secondary = option.palette.color(QPalette::PlaceholderText);
    draw(DateText::clockTime(line.date), secondary, kTimeColumn);
    draw(UiText::fromUtf8(line.category), secondary, kCategoryColumn);
    // A message holding line breaks (a window title can) stays on its row.
    QString message = UiText::fromUtf8(line.message);
    if (message.size() > kShownMessage) {
        message = message.left(kShownMessage) + QChar(0x2026);
    }
    message.replace(QLatin1Char('\n'), QChar(0x23CE));
    draw(message, messageColor(line.level, option.palette), 0);
    painter->restore();
}

QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics metrics(option.font);
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    const auto columns =
        static_cast<int>(std::min<std::size_t>(model_.widestMessage(), kShownMessage + 1)) +
        kTimeColumn + kCategoryColumn;
    return {2 * kMargin + columns * charWidth, metrics.height() + kRowSpacing};
}

}  // namespace tessarine
