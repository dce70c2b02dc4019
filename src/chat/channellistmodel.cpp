/*
 * Holds the LIST reply as a flat table model. StartList resets the rows and the user total,
 * AddChannel appends one row and grows the total, and EndList forces the next totals line.
 * TotalsDue throttles that line with an elapsed timer, and sort reorders the rows in place between
 * the layout signals.
 */
#include "channellistmodel.h"

#include <algorithm>

void TChannelListModel::StartList() {
    beginResetModel();
    FRows.clear();
    FUsers = 0;
    endResetModel();
}

void TChannelListModel::AddChannel(const QString& name, int count, const QString& topic) {
    const int row = int(FRows.size());
    beginInsertRows({}, row, row);
    // A negative count is stored and summed as 0, so no row can lower the total.
    FRows.push_back({name, qMax(0, count), topic});
    endInsertRows();
    FUsers += qMax(0, count);
}

void TChannelListModel::EndList() {
    // This only sets the flag. The window's next TotalsDue call then returns true whatever the
    // timer says.
    FForce = true;
}

QString TChannelListModel::TotalsText() const {
    return QString("%1 users on %2 channels").arg(FUsers).arg(FRows.size());
}

bool TChannelListModel::TotalsDue() {
    // For example, with a write at 0 ms, a call at 400 ms or at exactly 500 ms returns false. A
    // call at 501 ms returns true and restarts the timer.
    if (!FForce && FLastTotals.isValid() && FLastTotals.elapsed() <= TotalsInterval)
        return false;
    FForce = false;
    FLastTotals.start();
    return true;
}

int TChannelListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TChannelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TChannelListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FRows.size()) || role != Qt::DisplayRole)
        return {};
    const TRow& r = FRows[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return r.Name;
    case 1:
        return QString::number(r.Count);
    default:
        return r.Topic;
    }
}

QVariant TChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const captions[] = {"Channel Name", "Count", "Topic"};
    return section >= 0 && section < 3 ? QString::fromLatin1(captions[section]) : QVariant();
}

void TChannelListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column > 2)
        return;
    emit layoutAboutToBeChanged();
    // stable_sort keeps rows that compare equal in their previous order, so a sort by one column
    // keeps the earlier column's order within ties.
    std::stable_sort(FRows.begin(), FRows.end(), [&](const TRow& a, const TRow& b) {
        const int c = column == 1   ? (a.Count < b.Count   ? -1
                                       : a.Count > b.Count ? 1
                                                           : 0)
                      : column == 0 ? a.Name.compare(b.Name, Qt::CaseInsensitive)
                                    : a.Topic.compare(b.Topic, Qt::CaseInsensitive);
        // Descending tests c > 0 rather than negating the ascending test, so equal rows stay
        // unordered and the comparator stays strict.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutChanged();
}
