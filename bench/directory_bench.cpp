// Station directory benchmarks, each measured against its floor in interleaved rounds (floor,
// then measured, every round), every input built before the first round:
//  - list: a list of N stations, zlib-compressed: inflate + parse + records (inflating on a
//    worker thread while the records are read, as the program does, and all on one thread),
//    against zlib's own uncompress plus one memchr pass over the plain text; heap growth per
//    record. The list is
//    bench-generated (host:port addresses) or built by the service's own answer code from
//    stations with stream-URL addresses.
//  - pings: 1,000 loopback stations pinged with ICMP, 15 at a time: a bare loop of threads on
//    the same ICMP layer, the program's ping attempts alone, and a full list update.
//   ./build/bench/directory_bench [list|pings|all] [stations, default 50000]
//       [bench|service, default bench] [rounds, default 10]

#include "core/workerthread.h"
#include "directory/asyncping.h"
#include "directory/listdecompress.h"
#include "directory/serverlist.h"
#include "directory/stationlistdecoder.h"
#include "directoryanswer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <thread>
#include <zlib.h>

namespace {

// The fixed seed 42 makes the text identical for the same count on every run. Each record carries
// the 14 values of the header in order: host:port, name, genre, listeners, 500, bitrate (32, 64,
// 96 or 128), avgtime, uptime, chat host, site, song, ping, type 0, and an empty bnum. Every value
// is followed by a backslash.
QByteArray GenerateList(int count) {
    static const char* const words[] = {"Radio", "Deep",  "Jazz",  "Night",  "Groove", "City",
                                        "Blue",  "Metal", "Soul",  "Lounge", "Beats",  "Wave",
                                        "Indie", "Retro", "Chill", "Rock",   "Hits",   "Classic"};
    static const char* const genres[] = {"Rock", "Jazz", "Pop", "Metal", "Dance", "Classical"};
    QRandomGenerator rng(42);
    const auto word = [&] { return QByteArray(words[rng.bounded(18)]); };
    QByteArray t = "\\fieldcount\\14\\ip\\hostname\\genre\\numplayers\\maxplayers\\bitrate\\avgtime"
                   "\\uptime\\chatip\\url\\songtitle\\ping\\type\\bnum\\";
    for (int i = 0; i < count; ++i) {
        const QByteArray host = QByteArray::number(10 + rng.bounded(200)) + "." +
                                QByteArray::number(rng.bounded(256)) + "." +
                                QByteArray::number(rng.bounded(256)) + "." +
                                QByteArray::number(1 + rng.bounded(254));
        const QByteArray name = word() + " " + word() + " " + word() + " FM - " + "The best " +
                                genres[i % 6] + " around the clock, 24/7 " + QByteArray::number(i);
        const QByteArray site = "http://www." + word().toLower() + word().toLower() + ".example/" +
                                QByteArray::number(i) + "/index.html";
        t += host + ":" + QByteArray::number(8000 + rng.bounded(100)) + "\\" + name + "\\" +
             genres[i % 6] + "\\" + QByteArray::number(rng.bounded(500)) + "\\500\\" +
             QByteArray::number(32 + 32 * rng.bounded(4)) + "\\" +
             QByteArray::number(rng.bounded(5000)) + "\\" +
             QByteArray::number(1700000000 + rng.bounded(1000000)) + "\\" + host + "\\" + site +
             "\\" + word() + " " + word() + " - " + word() + " " + word() + " (" + word() +
             " Remix, Live at the " + word() + " Hall)\\" + QByteArray::number(rng.bounded(300)) +
             "\\0\\\\";
    }
    return t;
}

// compressBound sizes the buffer for the worst case. compress2 at level 6 then writes the real
// size back, and the buffer is truncated to it.
QByteArray Compress(const QByteArray& plain) {
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

// A list as the service builds it: stations named by their stream URLs.
QByteArray ServiceList(int count) {
    // Seed 7 makes the list repeatable. The pointers in order stay valid because the vector is
    // sized once and never grows.
    QRandomGenerator rng(7);
    static const char* const genres[] = {"Rock", "Jazz", "Pop", "Metal", "Dance", "Classical"};
    std::vector<TStation> stations(static_cast<size_t>(count));
    std::vector<const TStation*> order;
    for (int i = 0; i < count; ++i) {
        TStation& s = stations[size_t(i)];
        s.Host = QString("stream%1.radio%2.example").arg(i % 97).arg(rng.bounded(5000));
        s.Port = 8000 + int(rng.bounded(100));
        s.StreamURL = QString("http://%1:%2/live/%3.mp3").arg(s.Host).arg(s.Port).arg(i);
        s.Name = QString("Station %1 - the best of %2").arg(i).arg(genres[i % 6]);
        s.Genre = genres[i % 6];
        s.HomeURL = QString("http://www.radio%1.example/").arg(i);
        s.SongTitle = QString("Artist %1 - Song %2").arg(rng.bounded(900)).arg(rng.bounded(900));
        s.Bitrate = 32 + 32 * int(rng.bounded(4));
        s.NumPlayers = int(rng.bounded(500));
        s.MaxPlayers = 500;
        s.Uptime = 1700000000 + rng.bounded(1000000);
        order.push_back(&s);
    }
    return BuildDirectoryList(order);
}

// Runs the named jobs in rounds, each once per round in turn, and prints every repetition and
// min/median/max of each; returns the medians.
std::vector<double>
Interleaved(const char* title, int rounds,
            const std::vector<std::pair<const char*, std::function<double()>>>& jobs) {
    std::vector<std::vector<double>> times(jobs.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t j = 0; j < jobs.size(); ++j)
            times[j].push_back(jobs[j].second());
    std::printf("%s\n", title);
    std::vector<double> medians;
    for (size_t j = 0; j < jobs.size(); ++j) {
        std::printf("  %-28s", jobs[j].first);
        for (double t : times[j])
            std::printf(" %7.1f", t);
        std::vector<double> sorted = times[j];
        std::sort(sorted.begin(), sorted.end());
        medians.push_back(sorted[sorted.size() / 2]);
        std::printf("   min %.1f median %.1f max %.1f ms\n", sorted.front(), medians.back(),
                    sorted.back());
    }
    return medians;
}

// Fractional milliseconds from the nanosecond count.
double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void ListBench(int count, bool serviceKind, int rounds) {
    // Every input first.
    const QByteArray plain = serviceKind ? ServiceList(count) : GenerateList(count);
    const QByteArray compressed = Compress(plain);
    // Sized to the plain text so uncompress has exactly enough room.
    std::vector<char> out(size_t(plain.size()));
    std::printf("list: %d stations (%s), %.1f MB plain, %.1f MB zlib\n", count,
                serviceKind ? "service-built, stream-URL addresses" : "bench-generated",
                plain.size() / 1e6, compressed.size() / 1e6);
    size_t perRecord = 0;
    // The lower bound for the list: zlib's uncompress plus one scan for backslashes. Zero
    // delimiters is reported as an empty list.
    const auto floor = [&] {
        QElapsedTimer t;
        t.start();
        uLongf size = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.constData()),
                   uLong(compressed.size()));
        const char* p = out.data();
        const char* end = p + size;
        size_t delimiters = 0;
        while ((p = static_cast<const char*>(memchr(p, '\\', size_t(end - p)))) != nullptr) {
            ++delimiters;
            ++p;
        }
        const double ms = Ms(t);
        if (delimiters == 0)
            std::printf("empty list\n");
        return ms;
    };
    TWorkerThread worker;
    // Parses the compressed document, inflating on inflateOn or, when it is nullptr, on this
    // thread. perRecord is the heap growth during the parse divided by the record count (at least
    // 1). The list is still alive at that point. perRecord is overwritten on each call, so the
    // printed value comes from the last call.
    const auto measuredWith = [&](TWorkerThread* inflateOn) {
        auto list = std::make_unique<TSCServerList>();
        list->Worker = inflateOn;
        list->Document = compressed;
        const size_t before = mallinfo2().uordblks;
        QElapsedTimer t;
        t.start();
        list->ParseDocument();
        const double ms = Ms(t);
        if (list->Servers.size() != size_t(count))
            std::printf("wrong record count %zu\n", list->Servers.size());
        perRecord = (mallinfo2().uordblks - before) / std::max<size_t>(1, list->Servers.size());
        return ms;
    };
    const auto measured = [&] { return measuredWith(&worker); };
    const auto oneThread = [&] { return measuredWith(nullptr); };
    // The stages alone, to show where the time goes.
    const auto inflateOnly = [&] {
        QElapsedTimer t;
        t.start();
        const QByteArray text = DecompressList(compressed);
        const double ms = Ms(t);
        if (text.size() != plain.size())
            std::printf("inflated to the wrong size\n");
        return ms;
    };
    const auto decodeOnly = [&] {
        QElapsedTimer t;
        t.start();
        const TStationListChunk all = TStationListDecoder::DecodeAll(plain);
        const double ms = Ms(t);
        if (all.Stations.size() != size_t(count))
            std::printf("wrong value count %zu\n", all.Stations.size());
        return ms;
    };
    const auto recordsOnly = [&] {
        auto list = std::make_unique<TSCServerList>();
        list->Document = plain; // plain text is parsed as it is
        QElapsedTimer t;
        t.start();
        list->ParseDocument();
        return Ms(t);
    };
    // The job order fixes the indices used below: medians[0] is the floor, [1] the worker-thread
    // parse, [2] the one-thread parse.
    const auto medians = Interleaved("  rounds (ms):", rounds,
                                     {{"floor: uncompress + memchr", floor},
                                      {"inflate + parse + records", measured},
                                      {"  the same on one thread", oneThread},
                                      {"  stage: inflate", inflateOnly},
                                      {"  stage: decode to values", decodeOnly},
                                      {"  stage: decode + records", recordsOnly}});
    // Per-record time is median ms × 1000 / count: 400 ms for 50,000 stations gives 8 µs.
    std::printf("  ratio of medians %.2fx (on one thread %.2fx); %.2f us per record; %zu bytes "
                "per record\n",
                medians[1] / medians[0], medians[2] / medians[0], medians[1] * 1000.0 / count,
                perRecord);
}

QString LoopbackHost(int i) {
    return QString("127.0.%1.%2").arg(i / 250).arg(1 + i % 250);
}

// 15 threads take host indices from one atomic counter, so each of the 1,000 hosts is pinged
// exactly once. The time includes creating and joining the threads.
double BarePingLoop() {
    QElapsedTimer t;
    t.start();
    {
        std::atomic<int> next{0};
        std::atomic<int> answered{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 15; ++w)
            workers.emplace_back([&] {
                for (int i; (i = next++) < 1000;) {
                    TICMP icmp;
                    icmp.SetHost(LoopbackHost(i));
                    icmp.Timeout = 2000;
                    if (icmp.Ping())
                        ++answered;
                }
            });
        for (auto& t : workers)
            t.join();
        if (answered != 1000)
            std::printf("not every host answered\n");
    }
    return Ms(t);
}

// 15 at a time through the program's ping attempts (one shared socket on this thread's event
// loop), without records or a list.
double AsyncPingLoop() {
    QElapsedTimer t;
    t.start();
    {
        QEventLoop loop;
        int next = 0, done = 0, answered = 0;
        std::function<void()> startOne = [&] {
            StartAsyncPing(LoopbackHost(next++), [&](const TPingResult& r) {
                answered += r.Succeeded;
                if (++done == 1000)
                    loop.quit();
                else if (next < 1000)
                    startOne();
            });
        };
        for (int i = 0; i < 15; ++i)
            startOne();
        loop.exec();
        if (answered != 1000)
            std::printf("not every host answered\n");
    }
    return Ms(t);
}

// Counts the stations reported and stops at OnComplete.
double RefreshAll1000(const QByteArray& text) {
    {
        auto owner = std::make_unique<TSCServerList>();
        TSCServerList& list = *owner;
        list.PingMode = TPingMode::ICMP;
        QEventLoop loop;
        int stations = 0;
        list.OnStation = [&](TCustomServerList*, TCustomServer*) { ++stations; };
        list.OnComplete = [&](TCustomServerList*) { loop.quit(); };
        // The list document is handed over directly: this measures the update, not HTTP.
        list.Document = text;
        // The state the list expects while a fetch is under way, set so the state-change handler
        // treats the document as a finished download.
        list.ListState = TCustomServerList::TListState::Fetching;
        QElapsedTimer t;
        t.start();
        // Queued, so the handler runs only after loop.exec has started. A quit from OnComplete
        // then ends this loop rather than being lost before exec.
        QMetaObject::invokeMethod(
            &list, [&] { list.Http.OnStateChange(&list.Http); }, Qt::QueuedConnection);
        loop.exec();
        const double ms = Ms(t);
        if (stations != 1000)
            std::printf("not every station reported\n");
        return ms;
    }
}

void PingBench(int rounds) {
    QByteArray text = "\\fieldcount\\2\\ip\\hostname\\";
    for (int i = 0; i < 1000; ++i)
        text += LoopbackHost(i).toLatin1() + ":8000\\S" + QByteArray::number(i) + "\\";
    std::printf("pings: 1,000 loopback stations, 15 in flight\n");
    const auto medians = Interleaved("  rounds (ms):", rounds,
                                     {{"floor: bare loop of threads", BarePingLoop},
                                      {"ping attempts alone", AsyncPingLoop},
                                      {"whole list update", [&] { return RefreshAll1000(text); }}});
    std::printf("  ratio of medians: attempts %.2fx, update %.2fx\n", medians[1] / medians[0],
                medians[2] / medians[0]);
}

} // namespace

// Arguments are positional: part, station count, list kind ("service" selects ServiceList), and
// rounds.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString part = argc > 1 ? argv[1] : "all";
    const int count = argc > 2 ? std::atoi(argv[2]) : 50000;
    const bool service = argc > 3 && QString(argv[3]) == "service";
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 10;
    if (part == "list" || part == "all")
        ListBench(count, service, rounds);
    if (part == "pings" || part == "all")
        PingBench(rounds);
    return 0;
}
