// Switching skins with 5,000 rows shown: the window's stall for a switch (load the skin, re-skin
// every window, repaint) against the floor of a plain repaint of the same window, interleaved in
// the same run (floor, then a switch, every round); the rows are built before the first round.
//   QT_QPA_PLATFORM=offscreen ./build/bench/skinswitch_bench [rows, default 5000] [rounds, 15]

#include "benchstats.h"
#include "browser/stationbrowser.h"
#include "directory/customserver.h"
#include "platform/registry.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"
#include "skins/currentskin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    QTemporaryDir dir;
    TAppContext app(dir.filePath("registry.ini"), dir.path());
    Tqzmp3_form form(
        app, {[](const QString&, const QString&, TPromptKind, TPromptButtons) { return true; },
              QtRuntimeProbe(), false});
    form.FormCreate();
    form.resize(1000, 700);
    form.show();
    QRandomGenerator rng(5);
    std::vector<std::unique_ptr<TCustomServer>> stations;
    for (int i = 0; i < rows; ++i) {
        TStationInfo info;
        info.Address = QString("10.0.%1.%2").arg(i / 256).arg(i % 256);
        info.Port = "8000";
        info.Name = QString("Station %1").arg(rng.bounded(100000));
        info.SongTitle = QString("Artist %1 - Title %2").arg(i).arg(rng.bounded(1000));
        info.Ping = int(rng.bounded(2000));
        info.NumPlayers = int(rng.bounded(500));
        info.MaxPlayers = 500;
        info.Bitrate = 128;
        stations.push_back(std::make_unique<TSCServer>(info));
    }
    form.Browser()->Model.AddRows(std::move(stations));
    QTest::qWait(100);
    app.Skin().Load("dark"); // both skins' files are read once before timing
    app.Skin().Load("default");
    QCoreApplication::processEvents();

    std::vector<double> floor, measured;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        t.start();
        form.repaint();
        floor.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        app.Skin().Load(r % 2 == 0 ? "dark" : "default");
        form.repaint();
        measured.push_back(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::printf("%d rows, %d rounds\n", rows, rounds);
    PrintStats("repaint (floor)", floor);
    PrintStats("skin switch + repaint", measured);
    return 0;
}
