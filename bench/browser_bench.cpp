// 50,000 stations from the service into the main window's list (offscreen): time from the
// refresh to the end of the first sort, the longest time the UI thread stays busy without
// returning to the event loop while rows arrive, a sort of all rows by name, and the resident
// memory with the rows shown. Stations are on 127.0.0.0/8 so every ping is answered.

#include "browser/stationbrowser.h"
#include "core/trace.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"
#include "stationstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// Resident memory of this process in MiB, read from the kB figure on the VmRSS line. Returns 0 if
// that line is not found.
double RssMiB() {
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A console sink that keeps only PerfOut lines starting with "Parse List took". parse_ms takes the
// fourth word of the first such line: "Parse List took 812 ms" gives 812.
struct TPerfLines : IConsoleSink {
    QStringList Lines;
    void Write(const QString& text, int channel) override {
        if (channel == PerfOut && text.startsWith("Parse List took"))
            Lines << text;
    }
};

void BM_FiftyThousandRows(benchmark::State& state) {
    TPerfLines perf;
    // Installed before the service and window exist so the parse timing line is captured. It is
    // reset to nullptr at the end.
    SetConsoleSink(&perf);
    QTemporaryDir dir;
    {
        std::vector<TStation> stations;
        for (int i = 0; i < 50000; ++i) {
            TStation s;
            s.Host =
                QString("127.%1.%2.%3").arg(1 + i / 62500).arg((i / 250) % 250).arg(1 + i % 250);
            s.Port = 8000;
            s.Name = QString("Station %1 - the best music around the clock").arg(i);
            s.Genre = "Rock";
            s.SongTitle = QString("Artist %1 - Song %2").arg(i % 977).arg(i % 613);
            s.HomeURL = QString("http://www.station%1.example/").arg(i);
            s.Bitrate = 128;
            s.MaxPlayers = 100;
            s.NumPlayers = i % 100;
            stations.push_back(s);
        }
        TStationStore(dir.filePath("s.db")).Upsert(stations);
    }
    // A random port in 30000–49999. It is not checked for being free.
    const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(20000));
    QProcess service;
    service.start(SONAVIRE_SERVICE_BIN, {"--listen", QString("127.0.0.1:%1").arg(port), "--db",
                                         dir.filePath("s.db"), "--data-dir", SONAVIRE_DATA_DIR});
    service.waitForReadyRead(20000);
    {
        TRegistry reg(dir.filePath("registry.ini"));
        // Points the directory URL at the local service, asking for the compressed list.
        reg.WriteString(RegKeys::Product, "directoryurl",
                        QString("http://127.0.0.1:%1/?compress=1").arg(port));
    }
    for (auto _ : state) {
        TAppContext app(dir.filePath("registry.ini"), dir.path());
        Tqzmp3_form form(
            app, {[](const QString&, const QString&, TPromptKind, TPromptButtons) { return true; },
                  QtRuntimeProbe(), false});
        form.FormCreate();
        form.show();
        QTest::qWait(50);
        const double rssBefore = RssMiB();

        // A 1 ms heartbeat: the longest gap between its ticks is the longest stall.
        qint64 lastBeat = 0, longest = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - lastBeat);
            if (now - lastBeat > 25 && qEnvironmentVariableIsSet("SONAVIRE_BENCH_GAPS"))
                fprintf(stderr, "gap %lld ms ending at %lld ms\n", now - lastBeat, now);
            lastBeat = now;
        });
        heartbeat.start(1);
        bool done = false;
        qint64 completeAt = 0;
        // Chains the browser's existing completion handler so it still runs. completeAt is taken
        // on the heartbeat clock, which started just before the refresh, so it serves as
        // refresh_to_sorted_ms.
        auto previous = form.Browser()->OnListComplete;
        QEventLoop loop;
        form.Browser()->OnListComplete = [&] {
            if (previous)
                previous();
            completeAt = clock.elapsed();
            done = true;
            loop.quit();
        };
        form.Browser()->RefreshButton();
        // The completion may already have fired inside RefreshButton; entering the loop then would
        // wait forever.
        if (!done)
            loop.exec();
        // Lets one more heartbeat tick land after the final sort, so a stall at the very end is
        // still counted.
        QTest::qWait(20); // the tick after the final sort
        heartbeat.stop();

        QElapsedTimer sortClock;
        sortClock.start();
        form.Browser()->Model.sort(0, Qt::AscendingOrder);
        const qint64 sortMs = sortClock.elapsed();
        QTest::qWait(100);

        state.counters["rows"] = form.Browser()->Model.rowCount();
        state.counters["parse_ms"] = perf.Lines.value(0).section(' ', 3, 3).toDouble();
        QElapsedTimer speedSort;
        speedSort.start();
        form.Browser()->Model.sort(1, Qt::AscendingOrder);
        state.counters["sort_by_speed_ms"] = double(speedSort.elapsed());
        state.counters["refresh_to_sorted_ms"] = double(completeAt);
        state.counters["longest_stall_ms"] = double(longest);
        state.counters["sort_by_name_ms"] = double(sortMs);
        state.counters["rss_MiB"] = RssMiB();
        // Growth is measured against the reading taken before the refresh, once the rows are shown
        // and both sorts have run.
        state.counters["rss_growth_MiB"] = RssMiB() - rssBefore;
    }
    SetConsoleSink(nullptr);
    service.terminate();
    service.waitForFinished(5000);
}

BENCHMARK(BM_FiftyThousandRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
