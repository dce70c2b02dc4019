// Sorting 50,000 station rows by each column, against the floor of a plain std::stable_sort of
// 50,000 precomputed 64-bit keys, interleaved in the same run (floor, then each column, every
// round); every row is built before the first round.
//   ./build/bench/sort_bench [rows, default 50000] [rounds, default 7]

#include "browser/stationmodel.h"
#include "directory/customserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    QRandomGenerator rng(3);
    TStationListModel model;
    std::vector<std::unique_ptr<TCustomServer>> stations;
    for (int i = 0; i < rows; ++i) {
        TStationInfo info;
        info.Address = QString("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        info.Port = "8000";
        info.Name = QString("Station %1 %2").arg(rng.bounded(100000)).arg(i);
        info.Ping = int(rng.bounded(2000));
        info.NumPlayers = int(rng.bounded(500));
        info.MaxPlayers = 500;
        info.Bitrate = 32 * (1 + int(rng.bounded(4)));
        info.AvgTime = int(rng.bounded(5000));
        info.UptimeStart = 1700000000 + int(rng.bounded(1000000));
        stations.push_back(std::make_unique<TSCServer>(info));
    }
    model.AddRows(std::move(stations));
    std::vector<int64_t> keys(static_cast<size_t>(rows));
    for (auto& k : keys)
        k = rng.bounded(1000000);

    std::vector<std::pair<QString, int>> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.emplace_back(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), c);
    // Per column: the first sort by it (its keys are made) and a second one (the keys kept,
    // as at the end of a list update that added rows with their keys).
    std::vector<std::vector<double>> times(2 * columns.size() + 1);
    for (int r = 0; r < rounds; ++r) {
        std::vector<int64_t> copy = keys;
        QElapsedTimer t;
        t.start();
        std::stable_sort(copy.begin(), copy.end());
        times[0].push_back(t.nsecsElapsed() / 1e6);
        for (size_t c = 0; c < columns.size(); ++c) {
            t.restart();
            model.sort(columns[c].second, Qt::AscendingOrder);
            times[2 * c + 1].push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            model.sort(columns[c].second, Qt::DescendingOrder);
            times[2 * c + 2].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%d rows, %d rounds (ms)\n", rows, rounds);
    for (size_t j = 0; j < times.size(); ++j) {
        std::sort(times[j].begin(), times[j].end());
        const QString name = j == 0 ? QString("floor: stable_sort of keys")
                                    : QString("by %1%2").arg(columns[(j - 1) / 2].first,
                                                             j % 2 ? ", first" : ", again");
        std::printf("  %-30s min %6.1f  median %6.1f  max %6.1f\n", qPrintable(name),
                    times[j].front(), times[j][times[j].size() / 2], times[j].back());
    }
    return 0;
}
