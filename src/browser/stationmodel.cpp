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

int64_t Number(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

int CompareStations(const TSCServer* a, const QStringList& aTexts, const TSCServer* b,
                    const QStringList& bTexts, TColumnKind columnKind) {
    if (!a || !b)
        return 0;
    switch (columnKind) {
    case TColumnKind::Bitrate:
        return Sign(int64_t(a->BitrateSortKey()) - b->BitrateSortKey());
    case TColumnKind::AvgTime:
        return Sign(int64_t(a->AvgTime) - b->AvgTime);
    case TColumnKind::Uptime:
        return Sign(int64_t(a->UptimeStart) - b->UptimeStart);
    default:
        break;
    }
    // The name, ping and listener texts sit at positions 0, 1 and 2 of a row's texts.
    const int position = int(columnKind);
    const QString ta = aTexts.value(position), tb = bTexts.value(position);
    if (columnKind == TColumnKind::Ping)
        return Sign(Number(ta) - Number(tb));
    if (columnKind == TColumnKind::Listeners) {
        const int64_t first = Number(ta.section('/', 0, 0)) - Number(tb.section('/', 0, 0));
        if (first != 0)
            return Sign(first);
        return Sign(Number(ta.section('/', 1, 1)) - Number(tb.section('/', 1, 1)));
    }
    const QString fa = FoldAsciiCase(ta), fb = FoldAsciiCase(tb);
    return Sign(int64_t(QString::compare(fa, fb, Qt::CaseSensitive)));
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
    FRows.push_back({nullptr, {caption}});
    endInsertRows();
}

int TStationListModel::AddRow(std::unique_ptr<TCustomServer> station) {
    const int row = int(FRows.size());
    beginInsertRows({}, row, row);
    FRows.push_back({std::move(station), {}});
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
        FRows.push_back({std::move(s), texts});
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
    FRows[size_t(row)].Texts = texts;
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
    // Names are folded once per sort rather than once per comparison.
    std::vector<QString> folded;
    if (kind == TColumnKind::Name) {
        folded.reserve(FRows.size());
        for (const TRow& r : FRows)
            folded.push_back(FoldAsciiCase(r.Texts.value(0)));
    }
    // Rows without a station (the placeholder) go last; stations compare by the column's rule.
    std::stable_sort(perm.begin(), perm.end(), [&](size_t x, size_t y) {
        const TSCServer* a = static_cast<TSCServer*>(FRows[x].Station.get());
        const TSCServer* b = static_cast<TSCServer*>(FRows[y].Station.get());
        if (!a || !b)
            return a && !b;
        const int c = kind == TColumnKind::Name
                          ? QString::compare(folded[x], folded[y], Qt::CaseSensitive)
                          : CompareStations(a, FRows[x].Texts, b, FRows[y].Texts, kind);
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
