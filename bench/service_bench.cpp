// sonavire-service with a store of 50,000 stations: the all-stations list and a genre list,
// compressed, fetched by 10 concurrent clients of our own (blocking sockets, one thread each).
// Counters: median_ms and p90_ms per answer, answers/s; BM_Cold is the first, uncached answer.

#include "servicebench.h"
#include "stationstore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// These are set in main before the benchmarks run and released after them. The benchmarks reach
// the service only through Port and the store file only through Dir.
QTemporaryDir* Dir = nullptr;
QProcess* Service = nullptr;
uint16_t Port = 0;

void BuildStore(const QString& file) {
    TStationStore store(file);
    store.Upsert(BenchStations(50000));
}

int64_t Fetch(const char* target) {
    return FetchOnce(Port, target);
}

// Each iteration starts 10 threads that each make 20 fetches one after another, 200 answers per
// iteration. Latencies and bytes build up over all iterations and are turned into counters once,
// at the end. Every thread appends to them, so the appends are guarded by the mutex.
void Concurrent(benchmark::State& state, const char* target) {
    std::vector<double> latencies;
    int64_t bytes = 0;
    for (auto _ : state) {
        std::mutex m;
        std::vector<std::thread> clients;
        for (int c = 0; c < 10; ++c)
            clients.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const int64_t n = Fetch(target);
                    const double ms = std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - t0)
                                          .count();
                    std::lock_guard lock(m);
                    latencies.push_back(ms);
                    bytes += n;
                }
            });
        for (auto& t : clients)
            t.join();
    }
    std::sort(latencies.begin(), latencies.end());
    // These are indices into the sorted times: with 200 answers, size/2 is 100 (the 101st fastest)
    // and size*9/10 is 180 (the 181st).
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    // kIsRate divides the count by the measured time, which is real time here because of
    // UseRealTime.
    state.counters["answers_per_s"] =
        benchmark::Counter(double(latencies.size()), benchmark::Counter::kIsRate);
    state.counters["answer_KB"] = double(bytes) / double(latencies.size()) / 1024.0;
}

void BM_Cold(benchmark::State& state) {
    for (auto _ : state) {
        // Touching the store (a live figure) drops the cached answers.
        state.PauseTiming();
        // The write goes to the same file the service serves. The write and the 50 ms pause both
        // fall outside the timed part, so each of the 3 iterations times one fetch alone.
        TStationStore(Dir->filePath("s.db")).SetLive("10.0.0.1:8000", 1, "x");
        QThread::msleep(50);
        state.ResumeTiming();
        Fetch("/?compress=1");
    }
}
void BM_AllStations10Clients(benchmark::State& state) {
    Concurrent(state, "/?compress=1");
}
void BM_Genre10Clients(benchmark::State& state) {
    Concurrent(state, "/?compress=1&genre=jazz");
}

// One iteration of a concurrent benchmark already yields 200 answers.
BENCHMARK(BM_Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AllStations10Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Genre10Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Dir = new QTemporaryDir;
    BuildStore(Dir->filePath("s.db"));
    // The port is drawn at random from 30000 to 49999 rather than probed.
    Port = uint16_t(30000 + QRandomGenerator::global()->bounded(20000));
    Service = new QProcess;
    Service->start(SONAVIRE_SERVICE_BIN, {"--listen", QString("127.0.0.1:%1").arg(Port), "--db",
                                          Dir->filePath("s.db"), "--data-dir", SONAVIRE_DATA_DIR});
    // Blocks until the service writes to stdout or 20 s pass; the benchmarks run either way.
    Service->waitForReadyRead(20000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Service->terminate();
    Service->waitForFinished(5000);
    delete Service;
    delete Dir;
    return 0;
}
