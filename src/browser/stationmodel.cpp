#include "stationmodel.h"

#include <algorithm>

QString FoldAsciiCase(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

namespace {

int Sign(int64_t d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int64_t Number(QStringView text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

TStationSortKey StationSortKey(const TSCServer& station, const QStringList& texts,
                               TColumnKind columnKind) {
    TStationSortKey key;
    switch (columnKind) {
    case TColumnKind::Bitrate:
        key.First = station.BitrateSortKey();
        return key;
    case TColumnKind::AvgTime:
        key.First = station.AvgTime;
        return key;
    case TColumnKind::Uptime:
        key.First = station.UptimeStart;
        return key;
    default:
        break;
    }
    // The name, ping and listener texts sit at positions 0, 1 and 2 of a row's texts.
    const QString text = texts.value(int(columnKind));
    if (columnKind == TColumnKind::Ping) {
        key.First = Number(text);
    } else if (columnKind == TColumnKind::Listeners) {
        // "listeners/maximum": the first number, then the second.
        const qsizetype slash = text.indexOf(u'/');
        const QStringView view(text);
        key.First = Number(slash < 0 ? view : view.first(slash));
        if (slash >= 0) {
            const qsizetype next = text.indexOf(u'/', slash + 1);
            key.Second = Number(next < 0 ? view.sliced(slash + 1)
                                         : view.sliced(slash + 1, next - slash - 1));
        }
    } else {
        key.Text = FoldAsciiCase(text);
        key.IsText = true;
        // The first eight UTF-16 units, packed in order: most comparisons end on them.
        for (qsizetype i = 0; i < 8; ++i) {
            uint64_t& part = i < 4 ? key.Prefix[0] : key.Prefix[1];
            part = (part << 16) | (i < key.Text.size() ? key.Text[i].unicode() : 0);
        }
    }
    return key;
}

int CompareSortKeys(const TStationSortKey& a, const TStationSortKey& b) {
    if (a.IsText || b.IsText) {
        for (int i = 0; i < 2; ++i)
            if (a.Prefix[i] != b.Prefix[i])
                return a.Prefix[i] < b.Prefix[i] ? -1 : 1;
        return Sign(int64_t(QString::compare(a.Text, b.Text, Qt::CaseSensitive)));
    }
    if (a.First != b.First)
        return Sign(a.First - b.First);
    return Sign(a.Second - b.Second);
}

int CompareStations(const TSCServer* a, const QStringList& aTexts, const TSCServer* b,
                    const QStringList& bTexts, TColumnKind columnKind) {
    if (!a || !b)
        return 0;
    return CompareSortKeys(StationSortKey(*a, aTexts, columnKind),
                           StationSortKey(*b, bTexts, columnKind));
}

TStationListModel::TStationListModel(QObject* parent) : QAbstractTableModel(parent) {
    SetColumns(TSCServer::GetColumns());
}

TStationListModel::~TStationListModel() = default;

int TStationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TStationListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TStationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= FRows.size())
        return {};
    const TRow& row = FRows[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return row.Texts.value(index.column());
    if (role == StationRole)
        return QVariant::fromValue(static_cast<void*>(row.Station.get()));
    return {};
}

QVariant TStationListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < FColumns.size())
        return FColumns[section].Caption;
    return {};
}

void TStationListModel::SetColumns(const QList<TServerColumn>& columns) {
    beginResetModel();
    FColumns = columns;
    // Rows arriving from now on carry the keys of the column the list is sorted by.
    if (const auto kind = ColumnKind(FSortColumn))
        KeepKeysFor(*kind);
    endResetModel();
}

void TStationListModel::SetCaption(int position, const QString& caption) {
    if (position < 0 || position >= FColumns.size())
        return;
    FColumns[position].Caption = caption;
    emit headerDataChanged(Qt::Horizontal, position, position);
}

std::optional<TColumnKind> TStationListModel::ColumnKind(int position) const {
    if (position < 0 || position >= FColumns.size())
        return std::nullopt;
    return FColumns[position].ColumnKind;
}

int TStationListModel::PositionOfKind(TColumnKind kind) const {
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].ColumnKind == kind)
            return i;
    return -1;
}

void TStationListModel::Clear() {
    beginResetModel();
    FRows.clear();
    endResetModel();
}

std::vector<std::unique_ptr<TCustomServer>> TStationListModel::TakeAll() {
    beginResetModel();
    std::vector<std::unique_ptr<TCustomServer>> stations;
    for (TRow& row : FRows)
        if (row.Station)
            stations.push_back(std::move(row.Station));
    FRows.clear();
    endResetModel();
    return stations;
}

void TStationListModel::AddPlaceholder(const QString& caption) {
    beginInsertRows({}, int(FRows.size()), int(FRows.size()));
    FRows.push_back({nullptr, {caption}, {}});
    endInsertRows();
}

void TStationListModel::KeepKeysFor(TColumnKind kind) {
    if (FKeyKind == kind)
        return;
    FKeyKind = kind;
    for (TRow& row : FRows)
        if (row.Station)
            row.Key = StationSortKey(*static_cast<TSCServer*>(row.Station.get()), row.Texts, kind);
}

void TStationListModel::SetTexts(TRow& row, QStringList texts) {
    row.Texts = std::move(texts);
    if (FKeyKind && row.Station)
        row.Key = StationSortKey(*static_cast<TSCServer*>(row.Station.get()), row.Texts, *FKeyKind);
}

int TStationListModel::AddRow(std::unique_ptr<TCustomServer> station) {
    const int row = int(FRows.size());
    beginInsertRows({}, row, row);
    FRows.push_back({std::move(station), {}, {}});
    endInsertRows();
    UpdateRow(row);
    return row;
}

void TStationListModel::AddRows(std::vector<std::unique_ptr<TCustomServer>> stations) {
    if (stations.empty())
        return;
    const int first = int(FRows.size());
    beginInsertRows({}, first, first + int(stations.size()) - 1);
    for (auto& s : stations) {
        QStringList texts;
        s->FillRow(texts);
        FRows.push_back({std::move(s), {}, {}});
        SetTexts(FRows.back(), std::move(texts));
    }
    endInsertRows();
}

int TStationListModel::RowOf(const TCustomServer* station) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Station.get() == station)
            return int(i);
    return -1;
}

void TStationListModel::UpdateRow(int row) {
    if (row < 0 || size_t(row) >= FRows.size() || !FRows[size_t(row)].Station)
        return;
    QStringList texts;
    FRows[size_t(row)].Station->FillRow(texts);
    SetTexts(FRows[size_t(row)], std::move(texts));
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

TSCServer* TStationListModel::Station(int row) const {
    if (row < 0 || size_t(row) >= FRows.size())
        return nullptr;
    return static_cast<TSCServer*>(FRows[size_t(row)].Station.get());
}

QString TStationListModel::Caption(int row) const {
    return row >= 0 && size_t(row) < FRows.size() ? FRows[size_t(row)].Texts.value(0) : QString();
}

const QStringList& TStationListModel::Texts(int row) const {
    static const QStringList none;
    return row >= 0 && size_t(row) < FRows.size() ? FRows[size_t(row)].Texts : none;
}

void TStationListModel::sort(int column, Qt::SortOrder order) {
    FSortColumn = column;
    FSortOrder = order;
    const std::optional<TColumnKind> sortKind = ColumnKind(column);
    if (!sortKind)
        return;
    const TColumnKind kind = *sortKind;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> perm(FRows.size());
    for (size_t i = 0; i < perm.size(); ++i)
        perm[i] = i;
    // Keys are made once per row, not once per comparison: numbers for the numeric columns,
    // folded text for the others. Rows keep them for the next sort by the same kind.
    if (FKeyKind != kind) {
        FKeyKind = kind;
        for (TRow& row : FRows)
            if (row.Station)
                row.Key =
                    StationSortKey(*static_cast<TSCServer*>(row.Station.get()), row.Texts, kind);
    }
    // Rows without a station (the placeholder) go last; stations compare by the column's rule.
    std::stable_sort(perm.begin(), perm.end(), [&](size_t x, size_t y) {
        const bool hasX = FRows[x].Station != nullptr, hasY = FRows[y].Station != nullptr;
        if (!hasX || !hasY)
            return hasX && !hasY;
        const int c = CompareSortKeys(FRows[x].Key, FRows[y].Key);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<TRow> sorted;
    sorted.reserve(FRows.size());
    std::vector<int> newPosition(FRows.size());
    for (size_t i = 0; i < perm.size(); ++i) {
        newPosition[perm[i]] = int(i);
        sorted.push_back(std::move(FRows[perm[i]]));
    }
    FRows = std::move(sorted);
    QModelIndexList after;
    for (const QModelIndex& idx : before)
        after << index(newPosition[size_t(idx.row())], idx.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
