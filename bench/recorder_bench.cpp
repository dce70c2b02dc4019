// The CPU cost of recording a demo station (MP3 over ICY, 128 kbit/s) as it is received,
// against the same time with the station running and nothing recorded, interleaved in the same
// run (idle, then recording, every round); the station is started before the first round.
//   ./build/bench/recorder_bench [seconds per interval, default 10] [rounds, default 6]

#include "benchstats.h"
#include "demostation.h"
#include "player/recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 6;
    QFile loop(QStringLiteral(SONAVIRE_DATA_DIR) + "/demo-loop.mp3");
    if (!loop.open(QIODevice::ReadOnly))
        return 1;
    TDemoStationConfig config;
    config.Name = "Bench Demo";
    config.Titles = {"Bench - One", "Bench - Two"};
    TDemoStation station(config, loop.readAll());
    QString error;
    if (!station.Start(&error))
        return 1;
    TStationInfo s;
    s.Address = "127.0.0.1";
    s.Port = QString::number(station.Config().Port);
    s.Name = config.Name;
    QTemporaryDir dir;
    std::vector<double> idle, recording;
    qint64 bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        double start = CpuMs();
        QTest::qWait(seconds * 1000);
        idle.push_back(CpuMs() - start);
        TStreamRecorder recorder;
        start = CpuMs();
        recorder.Start(s, dir.path(), false);
        QTest::qWait(seconds * 1000);
        recorder.Stop();
        recording.push_back(CpuMs() - start);
        bytes += recorder.BytesWritten();
    }
    std::printf("%d rounds of %d s; %.1f KiB recorded in all (%.1f kbit/s)\n", rounds, seconds,
                bytes / 1024.0, bytes * 8.0 / 1000 / (rounds * seconds));
    PrintStats("station only (floor)", idle, "ms CPU");
    PrintStats("station + recording", recording, "ms CPU");
    return 0;
}
