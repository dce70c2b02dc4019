#pragma once
// The song announcer: logs on to an IRC server, sits in the song channel and posts one
// song-title line ("\genre\...\server\...\song\...\title\...\bitrate\...") each time a station
// starts a new song. Lines wait in a queue (one per station: a newer song replaces a queued
// one) and leave at a steady rate under the server's flood limits; a lost connection is
// retried with growing pauses.

#include "backoff.h"
#include "chat/ircclient.h"
#include "station.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class TSongAnnouncer : public QObject {
    Q_OBJECT
public:
    TSongAnnouncer(const QString& host, quint16 port, const QString& nick,
                   QObject* parent = nullptr);

    static const QString Channel;
    // Lines per second once the burst is spent, and the burst.
    double LinesPerSecond = 2.0;
    int Burst = 4;
    // Pauses before a reconnection: from the first, doubling up to the last.
    TBackoff Retry{1000, 60000};
    // How often the queue's length goes to the log while lines wait.
    int QueueReportMs = 10000;

    void Start();
    // A station's song changed: queue its line unless this song was its last line.
    void Announce(const TStation& station);
    // The line for a station, at most `MaxLineBytes` of UTF-8.
    static QString LineFor(const TStation& station);
    static constexpr int MaxLineBytes = 400;
    // What names the station on the line: its stream address without the scheme, else
    // host:port (the client compares it with Address + ":" + Port).
    static QString ServerOf(const TStation& station);

    bool InChannel() const { return FInChannel; }
    qsizetype QueueLength() const { return FPending.size(); }
    qint64 LinesSent() const { return FSent; }
    TIRCClient& Client() { return FClient; }

    // Log lines (the service prints them).
    std::function<void(const QString& line)> Log;
    // A line left for the channel (for measurements).
    std::function<void(const QString& stationKey, const QString& line)> OnSent;

private:
    void Connected();
    void Lost();
    void SendSome();
    void ReportQueue();
    void Say(const QString& text);

    TIRCClient FClient;
    QTimer FRetry, FSend, FReport;
    bool FInChannel = false;
    double FTokens = 0;
    qint64 FLastRefill = 0;
    std::deque<QString> FOrder;           // station keys in arrival order
    QHash<QString, QString> FPending;     // station key -> line to send
    QHash<QString, QString> FPendingSong; // station key -> the queued line's song
    QHash<QString, QString> FLastSong;    // station key -> song of the last line sent
    qint64 FSent = 0;
    qsizetype FReportedLength = 0;
};
