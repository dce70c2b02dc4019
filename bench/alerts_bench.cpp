// Song lines flooding the main window (offscreen, What's Playing shown): 1,000 lines a second
// for 300 stations, every tenth a hit of the notify list, every hundredth a 64 KiB line. The
// longest stall of the user-interface thread (the gap between 1 ms heartbeats) is measured in
// one-second windows, alternating with windows without lines (the baseline), in the same run.
//   ./build/bench/alerts_bench [seconds, default 20]

#include "alerts/songalerts.h"
#include "alerts/ui/informuser_main.h"
#include "benchstats.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir dir;
    TAppContext context(dir.filePath("registry.ini"), dir.path());
    Tqzmp3_form form(
        context, {[](const QString&, const QString&, TPromptKind, TPromptButtons) { return true; },
                  QtRuntimeProbe(), false});
    form.FormCreate();
    form.show();
    form.tabs->setCurrentIndex(form.tabs->count() - 1);
    TSongAlerts& alerts = *context.Alerts();
    alerts.List.SetEntries({"wanted"});

    // Every line first.
    std::vector<QString> lines;
    for (int i = 0; i < 20000; ++i) {
        const QString song =
            i % 10 == 0 ? QString("The Wanted Song %1").arg(i) : QString("Song number %1").arg(i);
        QString line = QString("\\genre\\rock\\server\\10.0.%1.%2:8000\\song\\%3\\title\\Station "
                               "%4\\bitrate\\%5\\")
                           .arg(i % 300 / 250)
                           .arg(i % 250)
                           .arg(song)
                           .arg(i % 300)
                           .arg(32 * (1 + i % 5));
        if (i % 100 == 50)
            line += QString(64 * 1024, u'x');
        lines.push_back(line);
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0, worst = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - lastBeat);
        lastBeat = now;
    });
    heartbeat.start(1);
    size_t next = 0;
    bool flooding = false;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (!flooding)
            return;
        for (int i = 0; i < 10; ++i) // 10 every 10 ms
            alerts.NewSong(lines[next++ % lines.size()]);
    });
    feeder.start(10);
    std::vector<double> baseline, flood;
    for (int window = 0; window < 2 * seconds; ++window) {
        flooding = window % 2 == 1;
        lastBeat = clock.elapsed();
        worst = 0;
        const qint64 end = clock.elapsed() + 1000;
        while (clock.elapsed() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        (flooding ? flood : baseline).push_back(double(worst));
        // Popups that stand open count against the limit; the user closes them now and then.
        if (window % 6 == 5)
            for (TInformUser* p : form.AlertPopups())
                p->close();
    }
    std::printf("%zu lines, %d rows, %lld popups open at the end\n", next, alerts.Model.rowCount(),
                (long long)form.AlertPopups().size());
    PrintStats("longest stall per second, no lines", baseline);
    PrintStats("longest stall per second, 1,000 lines/s", flood);
    return 0;
}
