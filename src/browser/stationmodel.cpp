/*
 * Builds sort keys for station rows and compares them, and holds the station list's rows for Qt
 * views. Each row owns its station, the texts the station fills in, its caption's folded prefix,
 * and a key for one column kind (FKeyKind). SetTexts is where texts are set, so the prefix and key
 * change with them; AddRow, AddRows and UpdateRow all pass through it. sort() stable-sorts compact
 * entries built from those stored parts, puts station-less rows last, moves the rows into the new
 * order and remaps persistent indexes.
 */
#include "stationmodel.h"

#include <algorithm>

// Only the 26 ASCII capitals move, by 32 code units, so "Rock FM" becomes "rock fm"; accented and
// other non-ASCII letters stay as they are.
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

// At most 18 digits always fit an int64, since 10^18 < 2^63. Anything else takes the slower route:
// signs, spaces, longer numbers or other characters. For example, "120" gives 120 by the loop, "
// 120" fails the loop but converts once trimmed, and "n/a" or an empty text gives 0.
int64_t Number(QStringView text) {
    // Plain digits, as the row texts are made, without the general conversion.
    if (!text.isEmpty() && text.size() <= 18) {
        int64_t n = 0;
        bool digits = true;
        for (QChar c : text) {
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (digits)
            return n;
    }
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Folds one UTF-16 unit the same way FoldAsciiCase does, without building a new string.
char16_t FoldedUnit(QChar c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode();
}

} // namespace

// Bitrate, AvgTime and Uptime come straight from station fields. Ping and Listeners are parsed
// from the row texts, and every other kind becomes a text key. texts.value() gives an empty string
// for a missing position, which Number turns into 0.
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
        // The text itself (shared, not copied); the case is folded as it is compared.
        key.Text = text;
        key.IsText = true;
        FoldedPrefix(text, key.Prefix); // most comparisons end on it
    }
    return key;
}

// Each prefix word holds four units with the earliest one highest, so comparing the four words in
// order compares the first 16 units in order. Only when all of them tie does CompareFolded go on,
// from unit 16. Numeric keys compare First, then Second only on a tie.
int CompareSortKeys(const TStationSortKey& a, const TStationSortKey& b) {
    if (a.IsText || b.IsText) {
        for (int i = 0; i < 4; ++i)
            if (a.Prefix[i] != b.Prefix[i])
                return a.Prefix[i] < b.Prefix[i] ? -1 : 1;
        return CompareFolded(a.Text, b.Text, FoldedPrefixUnits);
    }
    if (a.First != b.First)
        return Sign(a.First - b.First);
    return Sign(a.Second - b.Second);
}

// Each of the 16 units is shifted into word i/4, and earlier units end up in higher bits. Short
// texts are padded with 0, so "ab" sorts before "abc". For example, "Ab" packs word 0 as
// 0x0061006200000000, and words 1 to 3 are 0.
void FoldedPrefix(QStringView text, uint64_t (&prefix)[4]) {
    prefix[0] = prefix[1] = prefix[2] = prefix[3] = 0;
    for (qsizetype i = 0; i < FoldedPrefixUnits; ++i) {
        uint64_t& part = prefix[i / 4];
        part = (part << 16) | (i < text.size() ? FoldedUnit(text[i]) : 0);
    }
}

// Units before `from` are taken as already equal, as the callers have compared the prefix first.
// When the common part ties, the shorter text comes first, so "abc" sorts before "abcd".
int CompareFolded(QStringView a, QStringView b, qsizetype from) {
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = from; i < common; ++i) {
        const char16_t x = FoldedUnit(a[i]), y = FoldedUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Sign(int64_t(a.size()) - int64_t(b.size()));
}

int CompareStations(const TSCServer* a, const QStringList& aTexts, const TSCServer* b,
                    const QStringList& bTexts, TColumnKind columnKind) {
    // A missing station on either side counts as equal and never as before or after.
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

// Display and tooltip both give the cell text. value() returns an empty text for columns a row has
// no text for, such as the placeholder's columns after the caption. StationRole hands out the
// row's pointer without ownership, and it is null for the placeholder.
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

// The reset surrounds the change so views re-read every column. Keys are rebuilt only when the
// kind at the current sort position differs from FKeyKind.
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

// Placeholder rows have no station, so they are simply dropped.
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

// The placeholder's only text is the caption. It does not go through SetTexts, so its NamePrefix
// and Key stay zero; sort() puts it last anyway.
void TStationListModel::AddPlaceholder(const QString& caption) {
    beginInsertRows({}, int(FRows.size()), int(FRows.size()));
    FRows.push_back({nullptr, {caption}, {}});
    endInsertRows();
}

// Returning early for the same kind relies on SetTexts having kept every key current since the
// last rebuild.
void TStationListModel::KeepKeysFor(TColumnKind kind) {
    if (FKeyKind == kind)
        return;
    FKeyKind = kind;
    for (TRow& row : FRows)
        if (row.Station)
            row.Key = StationSortKey(*static_cast<TSCServer*>(row.Station.get()), row.Texts, kind);
}

// NamePrefix is refreshed on every text change because name sorting reads it without any rebuild.
// The key is made only once a kind has been chosen.
void TStationListModel::SetTexts(TRow& row, QStringList texts) {
    row.Texts = std::move(texts);
    FoldedPrefix(row.Texts.value(0), row.NamePrefix);
    if (FKeyKind && row.Station)
        row.Key = StationSortKey(*static_cast<TSCServer*>(row.Station.get()), row.Texts, *FKeyKind);
}

// The row is inserted with no texts first; UpdateRow then fills them and emits dataChanged for the
// whole row.
int TStationListModel::AddRow(std::unique_ptr<TCustomServer> station) {
    const int row = int(FRows.size());
    beginInsertRows({}, row, row);
    FRows.push_back({std::move(station), {}, {}});
    endInsertRows();
    UpdateRow(row);
    return row;
}

// Texts are filled before each row is pushed, inside one insert notice, so no per-row dataChanged
// is sent. Each station is dereferenced, so none may be null.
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

// Rows out of range and the placeholder row are ignored, because there is no station to read texts
// from.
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
    // A static empty list lets the reference stay valid for a bad row number.
    static const QStringList none;
    return row >= 0 && size_t(row) < FRows.size() ? FRows[size_t(row)].Texts : none;
}

// The view points into the row's own first text, so it holds only until that row's texts are
// replaced.
QStringView TStationListModel::CaptionOf(const TRow& row) {
    return row.Texts.isEmpty() ? QStringView() : QStringView(row.Texts.first());
}

void TStationListModel::sort(int column, Qt::SortOrder order) {
    // Column and order are recorded even for a column with no kind, so SetColumns can later keep
    // keys for whatever kind that position gets.
    FSortColumn = column;
    FSortOrder = order;
    const std::optional<TColumnKind> sortKind = ColumnKind(column);
    if (!sortKind)
        return;
    const TColumnKind kind = *sortKind;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are captured before any row moves, so each can be traced to its new row
    // afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> perm(FRows.size());
    for (size_t i = 0; i < perm.size(); ++i)
        perm[i] = i;
    // Keys are made once per row, not once per comparison. Every row keeps its caption's
    // prefix; numeric keys are kept for the kind last sorted by, for the next sort by it.
    const bool byName = kind == TColumnKind::Name;
    // Name sorts read NamePrefix, which every row keeps, so only other kinds may need all keys
    // rebuilt.
    if (!byName && FKeyKind != kind) {
        FKeyKind = kind;
        for (TRow& row : FRows)
            if (row.Station)
                row.Key =
                    StationSortKey(*static_cast<TSCServer*>(row.Station.get()), row.Texts, kind);
    }
    // The sort runs over a compact array of the keys' leading parts (numbers made unsigned in
    // order, or the text's first folded units); only texts equal so far look at their rows.
    // Rows without a station (the placeholder) go last whatever the order.
    struct TEntry {
        uint64_t Part[4];
        size_t Row;
    };
    // XOR with the sign bit maps signed order onto unsigned order. For example, -1 becomes
    // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so -1 still comes first.
    constexpr uint64_t signBit = uint64_t(1) << 63;
    std::vector<TEntry> entries;
    entries.reserve(FRows.size());
    std::vector<size_t> last;
    for (size_t i = 0; i < FRows.size(); ++i) {
        // Station-less rows keep their current relative order and are appended after the sorted
        // rows.
        if (!FRows[i].Station) {
            last.push_back(i);
            continue;
        }
        const TRow& row = FRows[i];
        if (byName)
            entries.push_back(
                {{row.NamePrefix[0], row.NamePrefix[1], row.NamePrefix[2], row.NamePrefix[3]}, i});
        else
            entries.push_back(
                {{uint64_t(row.Key.First) ^ signBit, uint64_t(row.Key.Second) ^ signBit, 0, 0}, i});
    }
    // For numeric kinds words 2 and 3 are zero, so only First and Second decide. A full tie on a
    // name goes to the units after the prefix. A numeric tie returns false, so the stable sort
    // keeps the rows' previous order.
    const auto precedes = [&](const TEntry& x, const TEntry& y) {
        for (int i = 0; i < 4; ++i)
            if (x.Part[i] != y.Part[i])
                return x.Part[i] < y.Part[i];
        return byName && CompareFolded(CaptionOf(FRows[x.Row]), CaptionOf(FRows[y.Row]),
                                       FoldedPrefixUnits) < 0;
    };
    // For descending order the arguments are swapped rather than the result reversed, so equal
    // rows still keep their previous relative order.
    if (order == Qt::AscendingOrder)
        std::stable_sort(entries.begin(), entries.end(), precedes);
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const TEntry& x, const TEntry& y) { return precedes(y, x); });
    for (size_t i = 0; i < entries.size(); ++i)
        perm[i] = entries[i].Row;
    std::copy(last.begin(), last.end(), perm.begin() + ptrdiff_t(entries.size()));
    std::vector<TRow> sorted;
    sorted.reserve(FRows.size());
    // newPosition maps each old row number to its row after sorting, for remapping the persistent
    // indexes.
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
