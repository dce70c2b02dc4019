// sonavire-service under 500 slow clients from one address (127.0.0.2) that send one byte a
// second and reconnect as soon as they are closed, while a normal client (127.0.0.1, its own
// thread, blocking sockets) asks for the directory list ten times a second. The normal
// client's answer times are measured with the service idle (baseline), under the flood, and
// idle again; the service's open descriptors and resident memory are sampled throughout.
//   ./build/bench/hostile_clients_bench [flood seconds, default 30]

#include "peers/hostileload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

qint64 Pid = 0;

qsizetype OpenFiles() {
    return OpenDescriptors(Pid);
}

double ResidentMiB() {
    QFile status(QString("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One blocking request; the time to the whole answer in ms, or -1 when it was not a 200.
double Fetch(uint16_t port) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string got;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const char request[] = "GET /?compress=1 HTTP/1.0\r\n\r\n";
        (void)!::write(fd, request, sizeof request - 1);
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.append(buffer, size_t(n));
    }
    ::close(fd);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return got.rfind("HTTP/1.0 200", 0) == 0 ? ms : -1;
}

struct TPhase {
    const char* Name;
    std::vector<double> Ms;
    int Failed = 0;
};

void Print(const TPhase& p) {
    std::vector<double> ms = p.Ms;
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("%-10s no answers, %d failed\n", p.Name, p.Failed);
        return;
    }
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
    std::printf(
        "%-10s %4zu answers, %3d failed: min %6.2f  median %6.2f  p99 %7.2f  max %7.2f ms\n",
        p.Name, ms.size(), p.Failed, ms.front(), at(0.5), at(0.99), ms.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int floodSeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    QTemporaryDir dir;
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(SONAVIRE_SERVICE_BIN, {"--listen", QString("127.0.0.1:%1").arg(port), "--db",
                                         dir.filePath("s.db"), "--data-dir", SONAVIRE_DATA_DIR});
    service.waitForReadyRead(10000);
    Pid = service.processId();
    QThread::msleep(500);

    // The normal client runs on its own thread through every phase.
    TPhase phases[] = {{"idle"}, {"flood"}, {"after"}};
    std::atomic<int> phase{0};
    std::atomic<bool> done{false};
    std::mutex lock;
    std::thread normal([&] {
        while (!done) {
            const double ms = Fetch(port);
            {
                std::lock_guard<std::mutex> g(lock);
                TPhase& p = phases[phase.load()];
                ms < 0 ? ++p.Failed : (p.Ms.push_back(ms), 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto run = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    run(5000);
    const qsizetype idleFiles = OpenFiles();
    const double idleMiB = ResidentMiB();

    phase = 1;
    // Back as soon as they are closed: the harshest of reconnecting clients.
    auto slow = std::make_unique<TSlowClients>(500, QHostAddress("127.0.0.2"), port, 0);
    qsizetype mostFiles = 0;
    double mostMiB = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        mostFiles = std::max(mostFiles, OpenFiles());
        mostMiB = std::max(mostMiB, ResidentMiB());
    });
    sample.start(250);
    run(floodSeconds * 1000);
    const long reconnects = slow->Reconnects();
    slow.reset();
    phase = 2;
    run(10000);
    sample.stop();
    done = true;
    normal.join();
    std::printf("flood: 500 slow clients for %d s, %ld reconnects\n", floodSeconds, reconnects);
    for (const TPhase& p : phases)
        Print(p);
    std::printf("descriptors: idle %lld, most under the flood %lld, 10 s after %lld\n",
                (long long)idleFiles, (long long)mostFiles, (long long)OpenFiles());
    std::printf("resident: idle %.1f MiB, most %.1f MiB, 10 s after %.1f MiB\n", idleMiB, mostMiB,
                ResidentMiB());
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
