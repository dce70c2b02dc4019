/*
 * Starts and stops the song announcer and the station watcher together, each only if its option
 * enables it. FRunning makes repeated Begin or End calls do nothing. While the announcer runs, the
 * store's song-change callback forwards each changed station to it.
 */
#include "serviceduties.h"
#include "songannouncer.h"
#include "stationstore.h"
#include "stationwatcher.h"

TServiceDuties::TServiceDuties(TStationStore& store, TDutyOptions options,
                               std::function<void(const QString&)> log)
    : FStore(store), FOptions(std::move(options)), FLog(std::move(log)) {}

TServiceDuties::~TServiceDuties() {
    End();
}

void TServiceDuties::Begin() {
    if (FRunning)
        return;
    FRunning = true;
    QStringList what;
    if (FOptions.WatchInterval > 0)
        what << "the station watcher";
    if (!FOptions.IrcHost.isEmpty())
        what << "the announcer";
    if (FLog && !what.isEmpty())
        FLog("this replica now runs " + what.join(" and "));
    if (!FOptions.IrcHost.isEmpty()) {
        FAnnouncer =
            std::make_unique<TSongAnnouncer>(FOptions.IrcHost, FOptions.IrcPort, FOptions.IrcNick);
        FAnnouncer->Log = FLog;
        FAnnouncer->LinesPerSecond = FOptions.IrcRate;
        FStore.OnSongChanged = [this](const TStation& station) { FAnnouncer->Announce(station); };
        FAnnouncer->Start();
    }
    if (FOptions.WatchInterval > 0) {
        FWatcher = std::make_unique<TStationWatcher>(FStore);
        FWatcher->IntervalSeconds = FOptions.WatchInterval;
        FWatcher->Skip = FOptions.Skip;
        FWatcher->Log = FLog;
        FWatcher->Start();
    }
}

void TServiceDuties::End() {
    if (!FRunning)
        return;
    FRunning = false;
    // The store's callback is cleared before the announcer it calls is destroyed, so no song
    // change reaches a freed object.
    FStore.OnSongChanged = nullptr;
    FWatcher.reset();
    FAnnouncer.reset();
}
