// Chat window under load: a channel of 2,000 members joining within a second, then 200
// messages a second for 30 s (or the seconds given) into an open chat window through the chat
// module. Measured: the longest gap of a 1 ms timer on the UI thread (a stall), against the
// same probe with no chat traffic first; heap in use (mallinfo2) once the 500-line cap is
// reached and at the end, to show it stays flat.
//   QT_QPA_PLATFORM=offscreen ./build/bench/chatwindow_bench [seconds]

#include "chat/chatmod_main.h"
#include "chat/ui/chat_main.h"
#include "silentserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

struct TStallProbe {
    QTimer Timer;
    QElapsedTimer Clock;
    qint64 Last = 0;
    std::vector<qint64> Gaps;
    void Start() {
        Gaps.clear();
        Clock.start();
        Last = 0;
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            const qint64 now = Clock.elapsed();
            Gaps.push_back(now - Last);
            Last = now;
        });
        Timer.start(1);
    }
    void Stop() {
        Timer.stop();
        Timer.disconnect();
    }
    void Print(const char* what) {
        std::vector<qint64> g = Gaps;
        std::sort(g.begin(), g.end());
        std::printf("%-26s gaps %6zu  median %3lld ms  99%% %3lld ms  longest %4lld ms\n", what,
                    g.size(), g.empty() ? 0LL : (long long)g[g.size() / 2],
                    g.empty() ? 0LL : (long long)g[g.size() * 99 / 100],
                    g.empty() ? 0LL : (long long)g.back());
    }
};

void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double HeapMiB() {
    return mallinfo2().uordblks / 1048576.0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    TSilentServer server;
    TChatModule module;
    module.IRCClient1.Server = "127.0.0.1";
    module.IRCClient1.Port = server.Port();
    module.IRCClient1.SetNick("me");
    Tchat_form window;
    window.Client = &module.IRCClient1;
    window.Module = &module;
    window.chanlock_butt->setChecked(false);
    window.resize(800, 500);
    window.show();
    module.RegisterChatWindow(&window);
    module.ConnectChat();
    while (!server.Peer())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    RunFor(200);

    TStallProbe probe;
    probe.Start();
    RunFor(3000);
    probe.Stop();
    probe.Print("baseline (no traffic)");

    probe.Start();
    // The join: welcome, own JOIN, 2,000 names in 50 replies (each within 512 bytes), all at once.
    QByteArray join = ":srv 001 me :Welcome\r\n:me!u@h JOIN #big\r\n";
    for (int part = 0; part < 50; ++part) {
        join += ":srv 353 me = #big :";
        for (int m = 0; m < 40; ++m)
            join += (m % 10 ? "" : "@") + QByteArray("member") + QByteArray::number(part * 40 + m) +
                    " ";
        join += "\r\n";
    }
    join += ":srv 366 me #big :End of NAMES list\r\n";
    server.Peer()->write(join);
    RunFor(1000);
    probe.Stop();
    std::printf("members in the list after 1 s: %d\n", window.name_box->count());
    probe.Print("2,000 members joining");

    probe.Start();
    QTimer feed;
    int sent = 0;
    double heapAtCap = 0;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        // 200 a second: 20 every 100 ms.
        QByteArray lines;
        for (int i = 0; i < 20; ++i, ++sent)
            lines += ":member" + QByteArray::number(sent % 2000) + "!m@h PRIVMSG #big :message " +
                     QByteArray::number(sent) + " with a link http://127.0.0.1:8740/x and text\r\n";
        server.Peer()->write(lines);
        if (heapAtCap == 0 && window.LineCount() >= Tchat_form::MaxLines)
            heapAtCap = HeapMiB();
    });
    feed.start(100);
    RunFor(seconds * 1000);
    feed.stop();
    RunFor(300);
    probe.Stop();
    probe.Print("200 messages a second");
    std::printf("%d messages in %d s; transcript lines %d; heap in use %.1f MiB at the 500-line "
                "cap, %.1f MiB at the end\n",
                sent, seconds, window.LineCount(), heapAtCap, HeapMiB());
    return 0;
}
