#pragma once
// The rows of the server's answer to LIST (name, user count, topic) with the running totals,
// for the channel list window. Sorting by a column is the view's; rows added later are appended.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <vector>

class TChannelListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    struct TRow {
        QString Name;
        int Count = 0;
        QString Topic;
    };

    // The list events of the engine.
    void StartList();
    void AddChannel(const QString& name, int count, const QString& topic);
    void EndList();

    int Users() const { return FUsers; }
    int Channels() const { return int(FRows.size()); }
    QString TotalsText() const;
    const TRow& Row(int row) const { return FRows[size_t(row)]; }

    // Throttling of the totals line: true when it should be written now (more than 500 ms since
    // the last write, or forced at the end of the list).
    bool TotalsDue();
    static constexpr qint64 TotalsInterval = 500;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    std::vector<TRow> FRows;
    int FUsers = 0;
    QElapsedTimer FLastTotals; // invalid until the first write
    bool FForce = false;
};
