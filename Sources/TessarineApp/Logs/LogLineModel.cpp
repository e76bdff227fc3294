// Filtering the log lines into the rows the list shows.
#include "TessarineApp/Logs/LogLineModel.h"

#include <algorithm>

#include "TessarineApp/Settings/DateText.h"
#include "TessarineApp/Settings/UiText.h"

namespace tessarine {

namespace {

// The errors-only filter keeps just these two levels; debug, info and notice lines are dropped.
bool isErrorLevel(LogReader::Level level) {
    return level == LogReader::Level::error || level == LogReader::Level::fault;
}

}  // namespace

LogLineModel::LogLineModel(QObject* parent) : QAbstractListModel(parent) {}

// The reset brackets refilter so an attached view never sees shown_ indexes that point into the
// replaced lines.
void LogLineModel::setLines(std::vector<LogReader::Line> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    refilter();
    endResetModel();
}

// Resets and refilters even when both values are unchanged, so each call costs one full pass.
void LogLineModel::setFilter(std::string category, bool errorsOnly) {
    beginResetModel();
    categoryFilter_ = std::move(category);
    errorsOnly_ = errorsOnly;
    refilter();
    endResetModel();
}

// Rebuilds shown_ from nothing. For example, with category "apply" and errors only, the lines
// [capture error, apply info, apply fault] leave shown_ = {2}. When no line passes, widestMessage_
// stays 0.
void LogLineModel::refilter() {
    shown_.clear();
    widestMessage_ = 0;
    const bool everyCategory = categoryFilter_ == kAllCategories;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const LogReader::Line& line = lines_[index];
        if (!everyCategory && line.category != categoryFilter_) {
            continue;
        }
        if (errorsOnly_ && !isErrorLevel(line.level)) {
            continue;
        }
        shown_.push_back(static_cast<std::uint32_t>(index));
        // Measured in UTF-8 bytes, not characters, so a line in a non-Latin script looks wider
        // than it is.
        widestMessage_ = std::max(widestMessage_, line.message.size());
    }
}

// Each Line is copied, so the result stays valid after a later setLines.
std::vector<LogReader::Line> LogLineModel::shownLines() const {
    std::vector<LogReader::Line> result;
    result.reserve(shown_.size());
    for (const std::uint32_t index : shown_) {
        result.push_back(lines_[index]);
    }
    return result;
}

QString LogLineModel::copyText(const LogReader::Line& line) {
    return DateText::clockTime(line.date) + QStringLiteral(" [") + UiText::fromUtf8(line.category) +
           QStringLiteral("] ") + UiText::fromUtf8(line.message);
}

// A flat list: a valid parent has no children.
int LogLineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

// Rows past the end and any role other than DisplayRole give an empty QVariant.
QVariant LogLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    return copyText(lineAt(index.row()));
}

}  // namespace tessarine
