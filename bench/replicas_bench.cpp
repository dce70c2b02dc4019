// The directory past one machine: 50,000 stations answered by two sonavire-service replicas on
// one PostgreSQL database against one replica on SQLite (and one on PostgreSQL), in the same
// run, rounds interleaved. 10 concurrent clients (blocking sockets, one thread each) fetch the
// compressed all-stations list or a genre list, spread over the replicas. Also: the time an
// import of the 50,000 stations takes on each engine.
//
// Starts its own PostgreSQL with tests/peers/postgres.sh. Arguments: [rounds] [seconds].

#include "benchstats.h"
#include "pgconnection.h"
#include "pgstationdatabase.h"
#include "servicebench.h"
#include "sqlitestationdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

// PgUri reaches every database on this port, the admin database included.
const int PgPort = 15432;
const int Stations = 50000;
const int Clients = 10;

QString PgUri(const QString& db) {
    return QString("postgresql://sonavire@127.0.0.1:%1/%2").arg(PgPort).arg(db);
}

// The drop and the create run from the "postgres" database, because a database cannot be dropped
// while connected to it. WITH (FORCE) ends any other sessions on the database. The name goes into
// the SQL unquoted, so it must be a plain identifier such as bench_import0.
void FreshPgDatabase(const QString& name) {
    TPgConnection admin(PgUri("postgres"));
    admin.Exec(("DROP DATABASE IF EXISTS " + name.toStdString() + " WITH (FORCE)").c_str());
    admin.Exec(("CREATE DATABASE " + name.toStdString()).c_str());
}

// One load run against one configuration: Median and P90 in milliseconds, PerSecond in answers per
// second over the requested length.
struct TRound {
    double Median, P90, PerSecond;
    double CpuMsPerAnswer = 0; // the replicas' own CPU time, user and system
};

// `Clients` clients for `seconds`, client i on ports[i % ports.size()].
TRound Load(const std::vector<uint16_t>& ports, const char* target, double seconds) {
    // Each client keeps its own times and merges them under the mutex once, after its deadline, so
    // no lock is taken per request.
    std::mutex m;
    std::vector<double> latencies;
    std::atomic<bool> failed{false};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            std::vector<double> mine;
            while (std::chrono::steady_clock::now() < end) {
                const auto t0 = std::chrono::steady_clock::now();
                // A failed fetch still records its time and counts as an answer in PerSecond; only
                // the printed note reports it.
                if (FetchOnce(ports[size_t(c) % ports.size()], target) <= 0)
                    failed = true;
                mine.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
            }
            std::lock_guard lock(m);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    for (auto& t : clients)
        t.join();
    if (failed)
        std::printf("  (some requests failed)\n");
    std::sort(latencies.begin(), latencies.end());
    // PerSecond divides by the requested length, not by the time the last request ended: 3,000
    // answers in 3 s give 1,000/s.
    return {latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10],
            double(latencies.size()) / seconds};
}

// User and system CPU time of a process so far, in milliseconds.
double CpuMs(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    // Returns 0 when the process's stat file cannot be read.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Converts clock ticks to ms: with 100 ticks per second, 250 ticks are 2,500 ms.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 /
           double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Each input is clamped to at least 1 round and 0.5 s.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 3.0;
    const QString peer = QStringLiteral(SONAVIRE_TEST_DIR) + "/peers/postgres.sh";
    if (QProcess::execute(peer, {"start"}) != 0) {
        std::fprintf(stderr, "could not start PostgreSQL with %s\n", qPrintable(peer));
        return 1;
    }
    QTemporaryDir dir;
    const std::vector<TStation> stations = BenchStations(Stations);

    // Imports, the engines interleaved; opening (and the schema) is not timed.
    std::printf("import of %d stations into an empty store (%d rounds)\n", Stations, 3);
    std::vector<double> sqliteImport, pgImport;
    // Each round writes a new SQLite file and a freshly created PostgreSQL database, so every
    // import starts empty.
    for (int r = 0; r < 3; ++r) {
        {
            TSqliteStationDatabase db(dir.filePath(QString("import%1.db").arg(r)));
            QElapsedTimer t;
            t.start();
            db.Upsert(stations);
            sqliteImport.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        {
            FreshPgDatabase(QString("bench_import%1").arg(r));
            TPostgresStationDatabase db(PgUri(QString("bench_import%1").arg(r)));
            QElapsedTimer t;
            t.start();
            db.Upsert(stations);
            pgImport.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    PrintStats("SQLite", sqliteImport, "ms");
    PrintStats("PostgreSQL (multi-row upserts)", pgImport, "ms");

    // The stores the replicas serve: the last import of each engine.
    const QString sqliteFile = dir.filePath("import2.db");
    const QString pgDb = PgUri("bench_import2");
    std::vector<std::unique_ptr<QProcess>> services;
    const auto start = [&](const QString& db) {
        QTcpServer probe; // a port free now, below the ephemeral range the clients use
        uint16_t port = 0;
        // The search starts somewhere from 21000 to 25999, depending on this process's id. It
        // moves up one port at a time until listen succeeds, and the probe is closed so the
        // service can bind that port.
        for (uint16_t p = uint16_t(21000 + QCoreApplication::applicationPid() % 5000); !port; ++p)
            if (probe.listen(QHostAddress::LocalHost, p)) {
                port = p;
                probe.close();
            }
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(SONAVIRE_SERVICE_BIN, {"--listen", QString("127.0.0.1:%1").arg(port), "--db", db,
                                        "--data-dir", SONAVIRE_DATA_DIR, "--time-report", "off"});
        // Blocks until the service writes to stdout or 30 s pass; the port is returned either way.
        p->waitForReadyRead(30000);
        services.push_back(std::move(p));
        return port;
    };
    const uint16_t sqlitePort = start(sqliteFile);
    const uint16_t pgPort1 = start(pgDb);
    const uint16_t pgPort2 = start(pgDb);
    struct TConfig {
        const char* Name;
        std::vector<uint16_t> Ports;
        std::vector<qint64> Pids;
    };
    // The indices follow the order of the start calls: 0 is SQLite, 1 and 2 are PostgreSQL.
    const qint64 sqlitePid = services[0]->processId(), pgPid1 = services[1]->processId(),
                 pgPid2 = services[2]->processId();
    const std::vector<TConfig> configs{
        {"1 replica on SQLite", {sqlitePort}, {sqlitePid}},
        {"1 replica on PostgreSQL", {pgPort1}, {pgPid1}},
        {"2 replicas on one PostgreSQL", {pgPort1, pgPort2}, {pgPid1, pgPid2}}};
    const std::vector<std::pair<const char*, const char*>> targets{
        {"all stations", "/?compress=1"}, {"genre jazz", "/?compress=1&genre=jazz"}};
    for (const auto& target : targets) // fill every replica's cache before timing
        for (uint16_t port : {sqlitePort, pgPort1, pgPort2})
            FetchOnce(port, target.second);

    std::printf("\n%d clients, %d rounds of %.1f s per configuration, interleaved; %d CPUs\n",
                Clients, rounds, seconds, QThread::idealThreadCount());
    for (const auto& target : targets) {
        std::map<int, std::vector<TRound>> results;
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < configs.size(); ++i) {
                // Rotating by round: with 3 configurations, round 0 runs 0,1,2, round 1 runs 1,2,0
                // and round 2 runs 2,0,1, so no configuration always runs first.
                const size_t c = (i + size_t(r)) % configs.size(); // rotate the order
                const auto cpu = [&] {
                    double ms = 0;
                    for (qint64 pid : configs[c].Pids)
                        ms += CpuMs(pid);
                    return ms;
                };
                const double before = cpu();
                TRound round = Load(configs[c].Ports, target.second, seconds);
                // PerSecond × seconds gives back the answer count, for example 1,200/s × 3 s =
                // 3,600 answers. For the two-replica configuration, cpu() sums both replicas.
                round.CpuMsPerAnswer = (cpu() - before) / (round.PerSecond * seconds);
                // Keyed by configuration index, not by running order, so results[c][r] is
                // configuration c in round r.
                results[int(c)].push_back(round);
            }
        std::printf("%s (%s)\n", target.first, target.second);
        for (size_t c = 0; c < configs.size(); ++c) {
            std::vector<double> med, p90, rate, cpu;
            for (const TRound& x : results[int(c)]) {
                med.push_back(x.Median);
                p90.push_back(x.P90);
                rate.push_back(x.PerSecond);
                cpu.push_back(x.CpuMsPerAnswer);
            }
            std::printf(" %s\n", configs[c].Name);
            PrintStats("answers per second", rate, "/s");
            PrintStats("median answer time", med, "ms");
            PrintStats("p90 answer time", p90, "ms");
            PrintStats("replicas' CPU per answer", cpu, "ms");
        }
        // Each ratio pairs results taken in the same round, so a slow drift of the machine acts on
        // both sides of it. Index 2 is the two replicas, 0 SQLite and 1 one PostgreSQL replica.
        std::vector<double> overSqlite, overPg;
        for (int r = 0; r < rounds; ++r) {
            overSqlite.push_back(results[2][size_t(r)].PerSecond / results[0][size_t(r)].PerSecond);
            overPg.push_back(results[2][size_t(r)].PerSecond / results[1][size_t(r)].PerSecond);
        }
        PrintStats("two replicas / one on SQLite (answers/s)", overSqlite, "x");
        PrintStats("two replicas / one on PostgreSQL (answers/s)", overPg, "x");
    }
    // Each replica gets SIGTERM and up to 5 s to exit before PostgreSQL is stopped.
    for (auto& p : services) {
        p->terminate();
        p->waitForFinished(5000);
    }
    QProcess::execute(peer, {"stop"});
    return 0;
}
