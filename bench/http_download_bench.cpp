// Loopback download of a large body: THttpCli against curl, same server, same run.
// The server is a forked process writing a fixed body as fast as the socket takes it.
// Counters: bytes_per_second (wall), cpu_s of the downloader (client process or curl),
// and max_rss_mib of this process after the THttpCli downloads.

#include "loopback.h"
#include "net/HttpProt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int64_t BodySize = int64_t(1) << 30; // 1 GiB
pid_t ServerPid = 0;
uint16_t ServerPort = 0;

void ServeForever(int listener) {
    static char chunk[256 * 1024];
    memset(chunk, 'x', sizeof chunk);
    for (;;) {
        const int c = accept(listener, nullptr, nullptr);
        if (c < 0)
            continue;
        char request[4096];
        ssize_t got = 0, n;
        while ((n = read(c, request + got, sizeof request - got - 1)) > 0) {
            got += n;
            request[got] = 0;
            if (strstr(request, "\r\n\r\n"))
                break;
        }
        char header[128];
        const int h =
            snprintf(header, sizeof header, "HTTP/1.0 200 OK\r\nContent-Length: %lld\r\n\r\n",
                     (long long)BodySize);
        if (write(c, header, h) == h) {
            for (int64_t left = BodySize; left > 0;) {
                const ssize_t w = write(c, chunk, size_t(std::min<int64_t>(left, sizeof chunk)));
                if (w <= 0)
                    break;
                left -= w;
            }
        }
        close(c);
    }
}

void StartServer() {
    const int listener = ListenOnLoopback(&ServerPort);
    ServerPid = fork();
    if (ServerPid == 0) {
        ServeForever(listener);
        _exit(0);
    }
    close(listener);
}

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString Url() {
    return QString("http://127.0.0.1:%1/big").arg(ServerPort);
}

void BM_THttpCli(benchmark::State& state) {
    THttpCli http;
    http.URL = Url();
    int64_t received = 0;
    http.OnDocData = [&](THttpCli*, const char*, int n) { received += n; };
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        QEventLoop loop;
        http.OnStateChange = [&](THttpCli* h) {
            if (h->State() == httpReady)
                loop.quit();
        };
        http.GetAsync();
        loop.exec();
        if (http.ReceivedCount != BodySize)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(received);
    state.counters["cpu_s_per_GiB"] = (CpuSeconds(RUSAGE_SELF) - cpu0) / double(state.iterations());
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_mib"] = double(u.ru_maxrss) / 1024.0;
}

void BM_Curl(benchmark::State& state) {
    const std::string command = "curl -s -o /dev/null " + Url().toStdString();
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(BodySize * int64_t(state.iterations()));
    state.counters["cpu_s_per_GiB"] =
        (CpuSeconds(RUSAGE_CHILDREN) - cpu0) / double(state.iterations());
}

BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_THttpCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StartServer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(ServerPid, SIGTERM);
    waitpid(ServerPid, nullptr, 0);
    return 0;
}
