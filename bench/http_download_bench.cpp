// Loopback download of a 1 GiB body: THttpCli against curl, same server, taking turns in each
// round. The server is a forked process writing a fixed body as fast as the socket takes it.
// Prints each round and min/median/max of the wall time and of the downloader's CPU time
// (this process, or curl), and this process's peak resident memory.
//   ./build/bench/http_download_bench [rounds, default 7]

#include "loopback.h"
#include "net/HttpProt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

struct TRun {
    double Ms = 0, CpuSeconds = 0;
};

// One download of the body by the program's HTTP client; its wall time and CPU time.
TRun OwnClient() {
    THttpCli http;
    http.URL = Url();
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    http.OnStateChange = [&](THttpCli* h) {
        if (h->State() == httpReady)
            loop.quit();
    };
    http.GetAsync();
    loop.exec();
    const TRun run{t.nsecsElapsed() / 1e6, CpuSeconds(RUSAGE_SELF) - cpu0};
    if (http.ReceivedCount != BodySize)
        std::printf("short body: %lld\n", (long long)http.ReceivedCount);
    return run;
}

// The same with curl, writing to /dev/null.
TRun Curl() {
    const std::string command = "curl -s -o /dev/null " + Url().toStdString();
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    if (std::system(command.c_str()) != 0)
        std::printf("curl failed\n");
    return {t.nsecsElapsed() / 1e6, CpuSeconds(RUSAGE_CHILDREN) - cpu0};
}

void Report(const char* name, std::vector<TRun> runs) {
    std::vector<double> ms, cpu;
    for (const TRun& r : runs) {
        ms.push_back(r.Ms);
        cpu.push_back(r.CpuSeconds);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("  %-16s wall ms min %6.1f median %6.1f max %6.1f   CPU s min %.3f median %.3f "
                "max %.3f\n",
                name, ms.front(), ms[ms.size() / 2], ms.back(), cpu.front(), cpu[cpu.size() / 2],
                cpu.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    StartServer();
    // curl and the program's client take turns, round after round.
    std::vector<TRun> curl, own;
    for (int r = 0; r < rounds; ++r) {
        curl.push_back(Curl());
        own.push_back(OwnClient());
        std::printf("round %d: curl %.1f ms %.3f s CPU, THttpCli %.1f ms %.3f s CPU\n", r + 1,
                    curl.back().Ms, curl.back().CpuSeconds, own.back().Ms, own.back().CpuSeconds);
    }
    std::printf("1 GiB on loopback, %d rounds:\n", rounds);
    Report("curl", curl);
    Report("THttpCli", own);
    kill(ServerPid, SIGTERM);
    waitpid(ServerPid, nullptr, 0);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("  resident memory at most %.1f MiB\n", double(u.ru_maxrss) / 1024.0);
    return 0;
}
