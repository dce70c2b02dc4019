// sonavire-service watching N imported stations on loopback and announcing their song changes
// on the IRC peer (ngircd on 16667: start it with tests/peers/ngircd.sh start). Each station is
// a tiny Icecast-like status page in this process whose title changes at random times (mean
// every 180 s). A listener in #svstu times each announced title against the moment it changed.
// Baseline, interleaved: once a second a second client posts a time-stamped line in the same
// channel, so the IRC delivery itself is measured under the same load.
//   ./build/bench/announcer_bench [stations, default 2000] [seconds, default 300]

#include "benchstats.h"
#include "chat/ircclient.h"
#include "chat/ircusers.h"
#include "peers/freeports.h"
#include "peers/ports.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// One clock shared by every timestamp in the run: title-change times, the baseline poster's posted
// values and the receive times in the listener. It is started only once both IRC clients are set
// up, so all of these values are milliseconds since that moment.
QElapsedTimer Clock;

// One simulated station. Its server owns the listening socket. Version counts title changes, and
// Title is derived from it. ChangedAt keeps every title ever served with the time it became
// current, so a late announcement can still be matched even after later changes.
struct TBenchStation {
    std::unique_ptr<QTcpServer> Server;
    int Version = 0;
    QHash<QString, qint64> ChangedAt; // title -> ms on Clock
    // The title depends only on Version, so each change yields a new, distinct title: Version 3
    // gives "Bench Artist 3 - Tune".
    QString Title() const { return QString("Bench Artist %1 - Tune").arg(Version); }
};

// A snapshot of another process: cumulative user plus system CPU seconds, and resident memory. CPU
// share comes only from the difference between two snapshots.
struct TProcSample {
    double CpuSeconds = 0, ResidentMiB = 0;
};

// Reads Linux /proc for the given pid. If either file cannot be opened, its field stays 0.
TProcSample Sample(qint64 pid) {
    TProcSample s;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // Splitting at ')' skips the parenthesised command name. The remaining text starts with a
        // space, so split(' ') yields an empty first element and field 3 lands at index 1; utime
        // and stime therefore sit at indices 12 and 13. Dividing by the clock-tick rate converts
        // ticks to seconds.
        const QList<QByteArray> f = stat.readAll().split(')').value(1).split(' ');
        // After ") ": state is field 3; utime and stime are fields 14 and 15.
        s.CpuSeconds = (f.value(12).toDouble() + f.value(13).toDouble()) / sysconf(_SC_CLK_TCK);
    }
    // VmRSS is given in kB: "VmRSS:   20480 kB" becomes 20480 / 1024 = 20.0 MiB.
    QFile status(QString("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                s.ResidentMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 300;
    // Raises the soft limit on open files to the hard limit. Each station holds a listening socket
    // plus its accepted connections, so a soft limit below the station count would make listen
    // fail below.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // Every input first: the stations, their import file, the store.
    std::vector<TBenchStation> stations(static_cast<size_t>(count));
    // Maps each station's port back to its index. The listener uses it to find which station an
    // announced server address belongs to.
    QHash<quint16, int> byPort;
    // An import list with one entry per station, each pointing its stream URL at that station's
    // own loopback port.
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        TBenchStation& st = stations[size_t(i)];
        st.Server = std::make_unique<QTcpServer>();
        // Any station that cannot listen aborts the run before anything is measured.
        if (!st.Server->listen(QHostAddress::LocalHost, FreePortRun(1))) {
            std::fprintf(stderr, "cannot listen for station %d\n", i);
            return 1;
        }
        const quint16 port = st.Server->serverPort();
        byPort.insert(port, i);
        QTcpServer* server = st.Server.get();
        // st is captured by reference. The vector was sized once above and never grows, so the
        // reference keeps pointing at the same element.
        QObject::connect(server, &QTcpServer::newConnection, server, [server, &st, port] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, &st, port] {
                    // Answers only when the chunk just read ends with the blank line that closes
                    // the request headers. Other chunks are read and discarded.
                    if (!s->readAll().endsWith("\r\n\r\n"))
                        return;
                    // An HTTP/1.0 answer with no length, so the body ends when the connection
                    // closes. Listeners (Version % 50) and title both reflect the station's
                    // current Version.
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"
                             "{\"icestats\":{\"source\":{\"listenurl\":\"http://127.0.0.1:" +
                             QByteArray::number(port) +
                             "/stream\",\"listeners\":" + QByteArray::number(st.Version % 50) +
                             ",\"title\":\"" + st.Title().toUtf8() + "\",\"bitrate\":128}}}");
                    s->disconnectFromHost();
                });
                // Each accepted socket deletes itself once the peer or the write-then-close has
                // disconnected it.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // The comma goes before every entry except the first, giving a valid JSON array. The uuid
        // and name both derive from the index, so they are unique per station.
        json += QString("%1{\"stationuuid\":\"b%2\",\"name\":\"Bench %2\",\"url\":\"http://"
                        "127.0.0.1:%3/stream\",\"tags\":\"bench\",\"bitrate\":128}")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(port)
                    .toUtf8();
    }
    json += "]";
    QTemporaryDir dir;
    QFile list(dir.filePath("bench.json"));
    list.open(QIODevice::WriteOnly);
    list.write(json);
    list.close();
    // Fills s.db from the JSON before the service is started on the same file. The wait is bounded
    // to 60 s and its outcome is not checked.
    QProcess import;
    import.start(SONAVIRE_SERVICE_BIN,
                 {"import", "radiobrowser", list.fileName(), "--db", dir.filePath("s.db")});
    import.waitForFinished(60000);

    // The listener and the baseline poster.
    TIRCClient listener, poster;
    // Delays are in seconds; baseline values are in milliseconds.
    std::vector<double> delays, baseline;
    qint64 announced = 0, changes = 0;
    // The service's IRC nick, made distinct per process by the pid suffix. The listener accepts
    // announcements only from this nick.
    const QString nick = QString("svbench%1").arg(getpid() % 10000);
    listener.OnMessage = [&](TIRCClient*, TUser* user, TChannel*, const QString& text) {
        const qint64 now = Clock.elapsed();
        if (user && user->Nick() == poster.Nick()) {
            baseline.push_back(double(now - text.toLongLong()));
            return;
        }
        if (!user || user->Nick() != nick)
            return;
        const QString server = text.section("\\server\\", 1).section('\\', 0, 0);
        const QString song = text.section("\\song\\", 1).section('\\', 0, 0);
        const int index =
            byPort.value(quint16(server.section(':', 1).section('/', 0, 0).toInt()), -1);
        // Lines for ports that belong to no station are not counted as announced.
        if (index < 0)
            return;
        ++announced;
        // A title never recorded in ChangedAt, such as a station's Version 0 title, counts as
        // announced but adds no delay.
        const auto it = stations[size_t(index)].ChangedAt.constFind(song);
        if (it != stations[size_t(index)].ChangedAt.constEnd())
            delays.push_back((now - *it) / 1000.0);
    };
    // Both clients connect to the local ngircd and join #svstu as soon as they are connected.
    for (auto [client, name] :
         {std::pair{&listener, "benchear"}, std::pair{&poster, "benchpost"}}) {
        client->Server = "127.0.0.1";
        client->Port = QString::number(NgircdPort);
        client->SetNick(QString("%1%2").arg(name).arg(getpid() % 10000));
        client->OnConnect = [](TIRCClient* c) { c->Join("#svstu"); };
        client->Connect();
    }
    Clock.start();
    // Waits up to 10 s for both clients to be in the channel. Only the listener is required; a
    // missing poster just leaves the baseline empty.
    while (Clock.elapsed() < 10000 &&
           !(listener.Channels().Find("#svstu") && poster.Channels().Find("#svstu")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!listener.Channels().Find("#svstu")) {
        std::fprintf(stderr, "no IRC peer on 127.0.0.1:%d (tests/peers/ngircd.sh start)\n",
                     NgircdPort);
        return 1;
    }

    // The service starts only after the listener is in the channel, so no announcement can be
    // missed. Its stderr goes to this process's stderr.
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(SONAVIRE_SERVICE_BIN,
                  {"--listen", QString("127.0.0.1:%1").arg(FreePortRun(1)), "--db",
                   dir.filePath("s.db"), "--irc", QString("127.0.0.1:%1").arg(NgircdPort),
                   "--irc-nick", nick, "--irc-rate", "50", "--watch-interval", "60"});
    // The first output on stdout is taken as the sign that the service has started. The wait is
    // bounded and its result is not checked.
    service.waitForReadyRead(10000);
    const qint64 pid = service.processId();
    std::printf("%d stations, %d s, service pid %lld\n", count, seconds, pid);

    // Title changes: each station's first at a random moment of the mean period, then again.
    constexpr int MeanPeriodMs = 180000;
    std::vector<qint64> nextChange(static_cast<size_t>(count));
    auto* random = QRandomGenerator::global();
    const qint64 start = Clock.elapsed();
    for (auto& t : nextChange)
        t = start + random->bounded(MeanPeriodMs);
    QTimer changer;
    // Every 100 ms, scans all stations for those that are due. A due station gets a new Version,
    // and its new title is stamped with the actual scan time. Delays are therefore measured from
    // the moment the served title really changed, not from the scheduled time.
    QObject::connect(&changer, &QTimer::timeout, [&] {
        const qint64 now = Clock.elapsed();
        for (int i = 0; i < count; ++i)
            if (nextChange[size_t(i)] <= now) {
                TBenchStation& st = stations[size_t(i)];
                ++st.Version;
                st.ChangedAt.insert(st.Title(), now);
                ++changes;
                // Each later gap is uniform in [90000, 270000) ms, so its mean is 180000 ms, which
                // is MeanPeriodMs.
                nextChange[size_t(i)] = now + MeanPeriodMs / 2 + random->bounded(MeanPeriodMs);
            }
    });
    changer.start(100);
    QTimer post;
    QObject::connect(&post, &QTimer::timeout,
                     [&] { poster.Say("#svstu", QString::number(Clock.elapsed())); });
    post.start(1000);
    std::vector<double> resident, cpuShare;
    // last and lastAt hold the previous sample for the per-window CPU share. first is kept for the
    // CPU total over the whole run.
    TProcSample last = Sample(pid);
    qint64 lastAt = Clock.elapsed();
    const TProcSample first = last;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const TProcSample s = Sample(pid);
        const qint64 now = Clock.elapsed();
        resident.push_back(s.ResidentMiB);
        // CPU share is CPU seconds divided by wall seconds: 0.5 s of CPU over a 5 s window gives
        // 10% of a core.
        cpuShare.push_back(100.0 * (s.CpuSeconds - last.CpuSeconds) / ((now - lastAt) / 1000.0));
        last = s;
        lastAt = now;
    });
    sampler.start(5000);
    // The run length counts from start, after all setup is done.
    while (Clock.elapsed() - start < qint64(seconds) * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::printf("title changes %lld, lines announced %lld\n", changes, announced);
    PrintStats("baseline: IRC delivery", baseline, "ms", true);
    PrintStats("title change -> line in #svstu", delays, "s", true);
    PrintStats("service CPU (5 s windows)", cpuShare, "% of a core", true);
    PrintStats("service resident memory", resident, "MiB", true);
    std::printf("service CPU time over the run: %.2f s\n", last.CpuSeconds - first.CpuSeconds);
    // Sends SIGTERM, then waits up to 5 s for the service to exit.
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
