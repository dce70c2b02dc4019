// Station directory benchmarks.
//  - BM_Floor / BM_InflateParseCreate: a generated list of 50,000 stations, zlib-compressed;
//    the floor is zlib's own uncompress plus one memchr pass over the plain text.
//    Counter bytes_per_record: heap growth per record after parsing (mallinfo2).
//  - BM_BarePingLoop / BM_RefreshAll1000: 1,000 loopback stations pinged with ICMP, 15 at a time,
//    by a bare loop of threads on the same ICMP layer and by a full list update.

#include "directory/asyncping.h"
#include "directory/serverlist.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <zlib.h>

namespace {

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

QByteArray Compress(const QByteArray& plain) {
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

const QByteArray& Plain() {
    static const QByteArray plain = GenerateList(50000);
    return plain;
}
const QByteArray& Compressed() {
    static const QByteArray z = Compress(Plain());
    return z;
}

void BM_Floor(benchmark::State& state) {
    std::vector<char> out(size_t(Plain().size()));
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(Compressed().constData()),
                   uLong(Compressed().size()));
        const char* p = out.data();
        const char* end = p + size;
        size_t delimiters = 0;
        while ((p = static_cast<const char*>(memchr(p, '\\', size_t(end - p)))) != nullptr) {
            ++delimiters;
            ++p;
        }
        benchmark::DoNotOptimize(delimiters);
    }
    state.counters["plain_MB"] = double(Plain().size()) / 1e6;
    state.counters["zlib_MB"] = double(Compressed().size()) / 1e6;
}

void BM_InflateParseCreate(benchmark::State& state) {
    size_t perRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<TSCServerList>();
        list->Document = Compressed();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        list->ParseDocument();
        state.PauseTiming();
        perRecord = (mallinfo2().uordblks - before) / size_t(list->Servers.size());
        if (list->Servers.size() != 50000)
            state.SkipWithError("wrong record count");
        list.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_record"] = double(perRecord);
}

// The same without the inflate step, to see where the time goes.
void BM_ParseCreatePlain(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<TSCServerList>();
        list->Document = Plain();
        list->Document.detach();
        state.ResumeTiming();
        list->ParseDocument();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

QString LoopbackHost(int i) {
    return QString("127.0.%1.%2").arg(i / 250).arg(1 + i % 250);
}

void BM_BarePingLoop(benchmark::State& state) {
    for (auto _ : state) {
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
            state.SkipWithError("not every host answered");
    }
}

// 15 at a time through the program's ping attempts (a thread per attempt, results handed to
// this thread), without records or a list.
void BM_AsyncPingLoop(benchmark::State& state) {
    for (auto _ : state) {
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
            state.SkipWithError("not every host answered");
    }
}

void BM_RefreshAll1000(benchmark::State& state) {
    QByteArray text = "\\fieldcount\\2\\ip\\hostname\\";
    for (int i = 0; i < 1000; ++i)
        text += LoopbackHost(i).toLatin1() + ":8000\\S" + QByteArray::number(i) + "\\";
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_unique<TSCServerList>();
        TSCServerList& list = *owner;
        list.PingMode = TPingMode::ICMP;
        QEventLoop loop;
        int stations = 0;
        list.OnStation = [&](TCustomServerList*, TCustomServer*) { ++stations; };
        list.OnComplete = [&](TCustomServerList*) { loop.quit(); };
        // The list document is handed over directly: this measures the update, not HTTP.
        list.Document = text;
        list.ListState = TCustomServerList::TListState::Fetching;
        state.ResumeTiming();
        QMetaObject::invokeMethod(
            &list, [&] { list.Http.OnStateChange(&list.Http); }, Qt::QueuedConnection);
        loop.exec();
        state.PauseTiming();
        if (stations != 1000)
            state.SkipWithError("not every station reported");
        owner.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InflateParseCreate)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParseCreatePlain)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BarePingLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_AsyncPingLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RefreshAll1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
