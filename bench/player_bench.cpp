// CPU time of the built-in player for a 44.1 kHz stereo 16-bit PCM framed stream played into
// the null output. The station is a forked process sending frames at the real-time rate, so its
// work is not counted. Usage: player_bench [seconds] (default 60).

#include "core/stationinfo.h"
#include "framedaudio.h"
#include "loopback.h"
#include "player/streamplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Serves one connection only: after one request read, it sends an ICY head naming the PCM format,
// then 100 ms frames until a write fails, and never returns.
void Serve(int listener) {
    const int c = accept(listener, nullptr, nullptr);
    char request[2048];
    if (read(c, request, sizeof request) <= 0)
        _exit(0);
    const QByteArray head = "ICY 200 OK\r\nicy-name:Bench\r\nicy-genre:" +
                            FramedGenreHeader(PcmWaveFormat(44100, 2, 16), "Bench") + "\r\n\r\n";
    write(c, head.constData(), size_t(head.size()));
    // 44100 samples × 2 channels × 2 bytes × 0.1 s = 17640 bytes, so each frame holds 100 ms of
    // audio.
    const QByteArray frame = Frame(QByteArray(17640, '\x10')); // 100 ms of audio
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        if (write(c, frame.constData(), size_t(frame.size())) <= 0)
            _exit(0);
        // Sleeping until a deadline that advances by a fixed 100 ms keeps the pace at real time
        // however long the write took.
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
    }
}

// RUSAGE_SELF counts user plus system time of this process alone, so the forked station's work
// stays out of the figure.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    uint16_t port = 0;
    // A backlog of 1 is enough because the station accepts a single connection.
    const int listener = ListenOnLoopback(&port, 1);
    const pid_t server = fork();
    if (server == 0)
        Serve(listener);
    // The parent closes its copy of the listener; the child keeps its own.
    close(listener);

    auto output = std::make_unique<TNullAudioOutput>();
    TNullAudioOutput* null = output.get();
    TStreamPlayer player(nullptr, std::move(output));
    QString failure;
    player.OnError = [&](const QString& e) { failure = e; };
    TStationInfo station;
    station.Address = "127.0.0.1";
    station.Port = QString::number(port);
    station.Name = "Bench";
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    player.Start(station);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = CpuSeconds() - cpu0;
    const double elapsed = wall.elapsed() / 1000.0;
    // 176400 bytes are one second of this stream (17640 × 10); CPU is given as a share of wall
    // time.
    std::printf("played %.1f s of audio in %.1f s; CPU %.3f s = %.2f %% of one core%s%s\n",
                null->PlayedBytes() / 176400.0, elapsed, cpu, 100.0 * cpu / elapsed,
                failure.isEmpty() ? "" : "; error: ", qPrintable(failure));
    player.Stop();
    // The station is killed and then reaped so that no zombie is left behind.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return failure.isEmpty() ? 0 : 1;
}
