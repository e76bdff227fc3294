// The log window's list: every line of the last read, and the rows that pass
// the category and errors-only filters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "TessarineApp/Logs/LogReader.h"

namespace tessarine {

// Main thread only. A filter change costs one pass over the lines' category
// and level (no text is built: rows are drawn from the lines as they scroll
// into view), so it stays cheap for hundreds of thousands of lines.
class LogLineModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    // The category filter's value for "every category".
    static constexpr const char* kAllCategories = "__all__";

    explicit LogLineModel(QObject* parent = nullptr);

    // Replaces every line and filters them again (one model reset).
    void setLines(std::vector<LogReader::Line> lines);
    // Sets both filters and filters again (one model reset, also when
    // nothing changed).
    void setFilter(std::string category, bool errorsOnly);

    const std::vector<LogReader::Line>& lines() const { return lines_; }
    const std::string& categoryFilter() const { return categoryFilter_; }
    bool errorsOnly() const { return errorsOnly_; }

    // The line shown in `row` (0 <= row < rowCount()).
    const LogReader::Line& lineAt(int row) const {
        return lines_[shown_[static_cast<std::size_t>(row)]];
    }
    // The shown lines, in order (copies).
    std::vector<LogReader::Line> shownLines() const;
    // The length in bytes of the longest shown message: the list's width.
    std::size_t widestMessage() const { return widestMessage_; }

    // "HH:mm:ss.SSS [category] message", the line as copied.
    static QString copyText(const LogReader::Line& line);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole: copyText of the row's line.
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void refilter();

    std::vector<LogReader::Line> lines_;
    std::string categoryFilter_ = kAllCategories;
    bool errorsOnly_ = false;
    // Indexes into lines_ of the shown lines.
    std::vector<std::uint32_t> shown_;
    std::size_t widestMessage_ = 0;
};

}  // namespace tessarine
