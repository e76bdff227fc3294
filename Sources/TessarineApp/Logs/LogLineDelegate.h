// Draws one row of the log list: the time and the category in the secondary
// colour, then the message coloured by its level.
#pragma once

#include <QStyledItemDelegate>

namespace tessarine {

class LogLineModel;

// Main thread. Draws rows of `model`, which must outlive it. Every row has
// the same size (the list lays out by the first), wide enough for the
// longest shown message in the view's fixed-pitch font.
class LogLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // Blank space at each end of a row and between rows, in points.
    static constexpr int kMargin = 12;
    static constexpr int kRowSpacing = 2;

    LogLineDelegate(const LogLineModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    const LogLineModel& model_;
};

}  // namespace tessarine
