/*
 * Keeps the What's Playing rows in a deque with the oldest at the front, while the view sees them
 * reversed so that row 0 is the newest; Row does that mapping. Each row gets an increasing
 * sequence number. A hash from server to that number lets Add find a station's existing row by
 * binary search, because the deque stays sorted by sequence. Add drops a station's older row
 * before inserting the new one at the top. Tick advances a private clock, removes rows past MaxAge
 * from the oldest end and refreshes the Started column.
 */
#include "whatsplaying.h"

#include <algorithm>

TWhatsPlayingModel::TWhatsPlayingModel(QObject* parent) : QAbstractTableModel(parent) {}

// lower_bound is valid because rows are pushed only at the back with a growing Seq and are removed
// only by erasing, so the deque stays sorted. Returns -1 when no row has that number.
int TWhatsPlayingModel::PositionOfSeq(qint64 seq) const {
    const auto it = std::lower_bound(FRows.begin(), FRows.end(), seq,
                                     [](const TRow& row, qint64 s) { return row.Seq < s; });
    return it != FRows.end() && it->Seq == seq ? int(it - FRows.begin()) : -1;
}

int TWhatsPlayingModel::RowOfServer(const QString& server) const {
    const auto it = FSeqOfServer.constFind(server);
    if (it == FSeqOfServer.constEnd())
        return -1;
    const int position = PositionOfSeq(*it);
    // Turns a deque position into a view row: with 5 rows, position 4 (the newest) is row 0 and
    // position 0 is row 4.
    return position < 0 ? -1 : int(FRows.size()) - 1 - position;
}

TWhatsPlayingModel::TAddResult TWhatsPlayingModel::Add(const TSongLine& line) {
    if (!line.Usable())
        return TAddResult::Ignored;
    const int existing = RowOfServer(line.Server);
    // A station's new song first removes its old row, so each server has at most one row. The view
    // is told of the removal before the insertion.
    if (existing >= 0) {
        if (Row(existing).Song == line.Song)
            return TAddResult::SameSong;
        beginRemoveRows({}, existing, existing);
        FRows.erase(FRows.begin() + (FRows.size() - 1 - existing));
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    TRow row{line.Song, line.Bitrate, line.Server, line.Title, FNextSeq++, FClock};
    // insert replaces the server's older sequence number, so the hash always points at its current
    // row.
    FSeqOfServer.insert(line.Server, row.Seq);
    FRows.push_back(std::move(row));
    endInsertRows();
    return TAddResult::Added;
}

void TWhatsPlayingModel::Tick(int seconds) {
    FClock += seconds;
    // Every row ages alike, so the ones past the limit are the oldest: the last rows shown.
    int expired = 0;
    // Every row ages by the same amount, so rows are counted from the front while they are past
    // MaxAge. For example, with MaxAge 320 a row started at clock 0 survives at clock 320 and goes
    // on the 5-second tick that reaches 325.
    while (expired < int(FRows.size()) && FClock - FRows[expired].Started > MaxAge)
        ++expired;
    if (expired > 0) {
        const int count = int(FRows.size());
        // Front rows are the view's last rows, so the removed range is count - expired through
        // count - 1.
        beginRemoveRows({}, count - expired, count - 1);
        for (int i = 0; i < expired; ++i) {
            FSeqOfServer.remove(FRows.front().Server);
            FRows.pop_front();
        }
        endRemoveRows();
    }
    // Every remaining row's Started text changes with the clock, so the whole column is reported
    // changed.
    if (!FRows.empty())
        emit dataChanged(index(0, StartedColumn), index(int(FRows.size()) - 1, StartedColumn));
}

int TWhatsPlayingModel::Age(int row) const {
    return int(FClock - Row(row).Started);
}

void TWhatsPlayingModel::Clear() {
    beginResetModel();
    FRows.clear();
    FSeqOfServer.clear();
    endResetModel();
}

// For example, an age of 3725 seconds becomes 125 after the modulo and reads "started ~ 2:05 ago."
QString TWhatsPlayingModel::StartedText(int age) {
    age %= 3600;
    return QStringLiteral("started ~ %1:%2 ago.")
        .arg(age / 60)
        .arg(age % 60, 2, 10, QLatin1Char('0'));
}

int TWhatsPlayingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TWhatsPlayingModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TWhatsPlayingModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const TRow& row = Row(index.row());
    // A temporary TSongLine holding only the bit-rate string does the conversion to a number.
    if (role == BitrateRole)
        return TSongLine{{}, {}, {}, {}, row.Bitrate}.BitrateValue();
    // Tooltips show the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case SongColumn:
        return row.Song;
    case PingColumn:
        return row.Bitrate;
    case ServerColumn:
        return row.Server;
    case TitleColumn:
        return row.Title;
    case StartedColumn:
        return StartedText(Age(index.row()));
    }
    return {};
}
