#pragma once
// The service's own demo stations: N stream endpoints on loopback, registered in the store,
// whose listener counts and song titles the directory reports.

#include "demostation.h"
#include "stationstore.h"

#include <QObject>
#include <memory>
#include <vector>

class TDemoFleet : public QObject {
    Q_OBJECT
public:
    TDemoFleet(TStationStore& store, QByteArray mp3Loop, QObject* parent = nullptr);

    // Starts `count` stations on host:portBase, portBase+1, ... A station the store already
    // lists at that address keeps its name, genre and type (MP3 or framed); others are new.
    bool Start(int count, const QString& host, quint16 portBase, int titleSeconds,
               int requestTimeoutMs, QString* error);
    const std::vector<std::unique_ptr<TDemoStation>>& Stations() const { return FStations; }

    // Song titles of demo station `index`.
    static QStringList TitlesFor(int index);

private:
    TStationStore& FStore;
    QByteArray FLoop;
    std::vector<std::unique_ptr<TDemoStation>> FStations;
};
