#pragma once
// The What's Playing list: one row per station that announced a song, newest first, each row
// ageing out a little over five minutes after its song started.

#include "songline.h"

#include <QAbstractTableModel>
#include <QHash>
#include <deque>

class TWhatsPlayingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { SongColumn, PingColumn, ServerColumn, TitleColumn, StartedColumn, ColumnCount };
    // The bit rate as a number, for the bars of the Ping column.
    static constexpr int BitrateRole = Qt::UserRole + 1;

    struct TRow {
        QString Song, Bitrate, Server, Title;
        qint64 Seq = 0;     // insertion order; rows are kept by it
        qint64 Started = 0; // the model's clock (seconds) when the row was inserted
    };
    enum class TAddResult {
        Ignored,  // no server or no song
        SameSong, // the station's row already shows this song: nothing changes
        Added     // a new row at the top (an older row of the station went)
    };

    explicit TWhatsPlayingModel(QObject* parent = nullptr);

    TAddResult Add(const TSongLine& line);
    // The ageing timer's tick: every row grows `seconds` older; rows older than MaxAge go.
    void Tick(int seconds);
    // Age of a row in seconds.
    int Age(int row) const;
    const TRow& Row(int row) const { return FRows[FRows.size() - 1 - row]; }
    int RowOfServer(const QString& server) const; // -1 when the station has no row
    void Clear();

    static constexpr int TickSeconds = 5;
    static constexpr int MaxAge = 320;
    // "started ~ 5:20 ago.": the age modulo an hour, as minutes and two-digit seconds.
    static QString StartedText(int age);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int PositionOfSeq(qint64 seq) const;

    std::deque<TRow> FRows; // oldest first: row 0 is the back
    QHash<QString, qint64> FSeqOfServer;
    qint64 FNextSeq = 0;
    qint64 FClock = 0;
};
