#pragma once
// Watches the store's real stations politely: each at most once per interval, at most a few
// connections at a time, by reading the station server's status page (Icecast, SHOUTcast) or
// else one ICY metadata block of its stream. Every reading goes into the store; reads are
// bounded in size and time, so a station that answers garbage, stalls or never ends its
// headers costs one slot for a few seconds.

#include "stationstatus.h"
#include "stationstore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

class TStationWatcher : public QObject {
    Q_OBJECT
public:
    enum class TMethod { IcecastStatus, ShoutcastStats, Shoutcast7, IcyMetadata };

    TStationWatcher(TStationStore& store, QObject* parent = nullptr);
    ~TStationWatcher() override;

    int IntervalSeconds = 60;
    int MaxConnections = 20;
    int TimeoutMs = 8000;
    static constexpr qsizetype MaxStatusBytes = 512 * 1024;

    // Stations never to watch (the service's own demo stations report by themselves).
    QSet<QString> Skip;
    // Starts watching every station of the store not skipped; stations added later are picked
    // up on the next round.
    void Start();

    struct TStats {
        qint64 Readings = 0, Failures = 0, Connections = 0;
        int MaxInFlight = 0;
    };
    const TStats& Stats() const { return FStats; }
    int InFlight() const { return int(FChecks.size()); }

    // Each finished check: the station, the method that answered (none: every one failed).
    std::function<void(const QString& key, std::optional<TMethod> method)> OnChecked;
    std::function<void(const QString& line)> Log;

private:
    struct TCheck;
    struct TTarget {
        QString Key, Host, Path;
        quint16 Port = 0;
        qint64 Due = 0;                // ms on FClock
        std::optional<TMethod> Method; // the one that answered last
        int Failures = 0;
    };
    void Tick();
    void Refresh();
    void Begin(TTarget& target);
    void TryMethod(TCheck& check);
    void Finished(TCheck* check, std::optional<TStationReading> reading);

    TStationStore& FStore;
    QTimer FTimer;
    QElapsedTimer FClock;
    std::vector<TTarget> FTargets;
    QHash<QString, size_t> FIndex;
    std::vector<std::unique_ptr<TCheck>> FChecks;
    uint64_t FStoreVersion = 0;
    qint64 FNextRefresh = 0;
    TStats FStats;
};
