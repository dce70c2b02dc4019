#pragma once
// What only one service replica at a time may run, started when it holds the duty lock and
// stopped when it loses it: the song announcer and the station watcher.

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TStationStore;
class TSongAnnouncer;
class TStationWatcher;

struct TDutyOptions {
    QString IrcHost; // empty: no announcer
    quint16 IrcPort = 0;
    QString IrcNick = "svsongs";
    int IrcRate = 2;
    int WatchInterval = 0; // 0: no watcher
    QSet<QString> Skip;    // stations the watcher leaves alone (the demo stations)
};

class TServiceDuties {
public:
    TServiceDuties(TStationStore& store, TDutyOptions options,
                   std::function<void(const QString&)> log);
    ~TServiceDuties();
    TServiceDuties(const TServiceDuties&) = delete;
    TServiceDuties& operator=(const TServiceDuties&) = delete;

    bool Any() const { return !FOptions.IrcHost.isEmpty() || FOptions.WatchInterval > 0; }
    void Begin();
    void End();
    bool Running() const { return FRunning; }

private:
    TStationStore& FStore;
    const TDutyOptions FOptions;
    const std::function<void(const QString&)> FLog;
    std::unique_ptr<TSongAnnouncer> FAnnouncer;
    std::unique_ptr<TStationWatcher> FWatcher;
    bool FRunning = false;
};
