#pragma once
// The station list's rows: each row owns its station record (or is the placeholder row),
// holds the record's row texts, and sorts by the rules of the station list. Non-visual.

#include "directory/customserver.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// What a row sorts by in one column: numbers for the numeric columns, text otherwise (its
// letters A-Z compared as lower case).
struct TStationSortKey {
    int64_t First = 0, Second = 0;
    QString Text;
    uint64_t Prefix[4] = {0, 0, 0, 0}; // the first 16 folded units, for a quick first comparison
    bool IsText = false;
};
TStationSortKey StationSortKey(const TSCServer& station, const QStringList& texts,
                               TColumnKind columnKind);
int CompareSortKeys(const TStationSortKey& a, const TStationSortKey& b);
// A text's first 16 UTF-16 units, letters A-Z as lower case, packed in order in four words:
// most comparisons of names end on it.
constexpr qsizetype FoldedPrefixUnits = 16;
void FoldedPrefix(QStringView text, uint64_t (&prefix)[4]);
// Texts compared with letters A-Z as lower case, from unit `from` on: -1, 0 or 1.
int CompareFolded(QStringView a, QStringView b, qsizetype from = 0);
// Ascending comparison of two stations for a column kind: -1, 0 or 1.
int CompareStations(const TSCServer* a, const QStringList& aTexts, const TSCServer* b,
                    const QStringList& bTexts, TColumnKind columnKind);
// Letters A-Z folded to lower case, nothing else.
QString FoldAsciiCase(const QString& text);

class TStationListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TStationListModel(QObject* parent = nullptr);
    ~TStationListModel() override;

    static constexpr int StationRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Column captions and kinds by position (from the station class).
    void SetColumns(const QList<TServerColumn>& columns);
    void SetCaption(int position, const QString& caption);
    std::optional<TColumnKind> ColumnKind(int position) const;
    int PositionOfKind(TColumnKind kind) const; // -1 when no column shows it

    // Empties the list and freeing its stations.
    void Clear();
    // Empties the list; the stations are handed back to the caller (who may free them later).
    std::vector<std::unique_ptr<TCustomServer>> TakeAll();
    void AddPlaceholder(const QString& caption);
    // Adds a row that owns `station` (or refreshes the row already showing it).
    int AddRow(std::unique_ptr<TCustomServer> station);
    // Adds rows for several stations at once.
    void AddRows(std::vector<std::unique_ptr<TCustomServer>> stations);
    // The row showing `station`, or -1.
    int RowOf(const TCustomServer* station) const;
    // Rewrites a row's texts from its station.
    void UpdateRow(int row);
    TSCServer* Station(int row) const;
    QString Caption(int row) const;
    const QStringList& Texts(int row) const;

    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

private:
    struct TRow {
        std::unique_ptr<TCustomServer> Station; // null for the placeholder
        QStringList Texts;                      // caption first, then the sub-items
        TStationSortKey Key;                    // for FKeyKind, kept with the texts
        uint64_t NamePrefix[4] = {0, 0, 0, 0};  // the caption's sort prefix, kept always
    };
    static QStringView CaptionOf(const TRow& row);
    // Sets a row's texts and, when keys are kept, its key.
    void SetTexts(TRow& row, QStringList texts);
    // Makes every row keep its key for `kind` (nothing when it does already).
    void KeepKeysFor(TColumnKind kind);
    std::vector<TRow> FRows;
    // The column kind whose sort keys the rows keep: made for all rows at the first sort by
    // it, then whenever a row's texts change, so later sorts by it start at once.
    std::optional<TColumnKind> FKeyKind;
    QList<TServerColumn> FColumns;
    int FSortColumn = 1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
