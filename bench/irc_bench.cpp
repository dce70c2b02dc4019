// Chat engine: parse + dispatch of 1,000,000 recorded-style server lines into one engine with
// its registry, reported as absolute times a line. A memchr split of the same lines (prefix,
// command and parameters, nothing kept) runs in the same rounds to show what the machine does
// meanwhile; it is no goal. Rounds are interleaved; min/median/max printed.
// Memory: heap in use (mallinfo2) and registry size after the warm-up and after every round,
// to show it stays flat once users have left.
//   ./build/bench/irc_bench [rounds] [--kinds]   (--kinds: also the cost of each kind of line)

#include "benchstats.h"
#include "chat/ircclient.h"
#include "silentserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <vector>

namespace {

constexpr int Channels = 10, Members = 500, LineCount = 1000000;

QByteArray Nick(int i) {
    return "user" + QByteArray::number(i);
}

// The lines: each channel's 500-member names reply first, then a mix of channel messages,
// joins and parts of passers-by, quits, voice modes and nick changes (changed back later).
std::vector<QByteArray> MakeLines() {
    QRandomGenerator rng(7);
    std::vector<QByteArray> lines;
    lines.reserve(LineCount);
    for (int c = 0; c < Channels; ++c) {
        const QByteArray chan = "#chan" + QByteArray::number(c);
        lines.push_back(":me!u@h JOIN " + chan);
        for (int part = 0; part < 10; ++part) { // 50 names a line: within 512 bytes
            QByteArray names = ":irc.test 353 me = " + chan + " :";
            for (int m = 0; m < 50; ++m) {
                const int i = c * Members + part * 50 + m;
                names += (m % 10 == 0 ? "@" : m % 7 == 0 ? "+" : "") + Nick(i) + " ";
            }
            lines.push_back(names.trimmed());
        }
        lines.push_back(":irc.test 366 me " + chan + " :End of NAMES list");
    }
    int passer = 0;
    while (int(lines.size()) < LineCount) {
        const int c = rng.bounded(Channels);
        const QByteArray chan = "#chan" + QByteArray::number(c);
        const QByteArray member = Nick(c * Members + rng.bounded(Members));
        const int kind = rng.bounded(100);
        if (kind < 70) {
            lines.push_back(":" + member + "!~" + member + "@host.example PRIVMSG " + chan +
                            " :hello everybody, how is the stream sounding today? " +
                            QByteArray::number(rng.bounded(1000)));
        } else if (kind < 85) {
            const QByteArray p = "passer" + QByteArray::number(passer++);
            lines.push_back(":" + p + "!~p@guest.example JOIN " + chan);
            lines.push_back(":" + p + "!~p@guest.example PRIVMSG " + chan + " :hi all");
            lines.push_back(kind < 80 ? ":" + p + "!~p@guest.example PART " + chan + " :bye"
                                      : ":" + p + "!~p@guest.example QUIT :Client closed");
        } else if (kind < 93) {
            lines.push_back(":" + Nick(c * Members) + "!~o@op.example MODE " + chan +
                            (kind % 2 ? " +v " : " -v ") + member);
        } else {
            lines.push_back(":" + member + "!~m@host.example NICK :" + member + "_away");
            lines.push_back(":" + member + "_away!~m@host.example NICK :" + member);
        }
    }
    lines.resize(LineCount);
    return lines;
}

// The baseline: prefix, command and parameters found with memchr, nothing kept.
size_t Split(const std::vector<QByteArray>& lines) {
    size_t parts = 0;
    for (const QByteArray& line : lines) {
        const char* p = line.constData();
        const char* end = p + line.size();
        if (p < end && *p == ':') {
            const char* blank = static_cast<const char*>(std::memchr(p, ' ', size_t(end - p)));
            p = blank ? blank + 1 : end;
            ++parts;
        }
        while (p < end) {
            if (*p == ':') {
                ++parts;
                break;
            }
            const char* blank = static_cast<const char*>(std::memchr(p, ' ', size_t(end - p)));
            ++parts;
            p = blank ? blank + 1 : end;
        }
    }
    return parts;
}

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// One more pass, each line timed alone and its time added to its kind's; the cost of reading
// the clock, measured in the same pass, is taken off.
void PrintKinds(TIRCClient& irc, const std::vector<QByteArray>& lines) {
    using Clock = std::chrono::steady_clock;
    std::map<QByteArray, std::pair<double, size_t>> kinds; // ns, lines
    double clockNs = 0;
    TIrcLine parsed;
    for (const QByteArray& line : lines) {
        ParseIrcLine(line, parsed);
        QByteArray kind = parsed.Command.toByteArray();
        if (kind == "PRIVMSG" && line.startsWith(":passer"))
            kind += " (passer-by)";
        const auto a = Clock::now();
        const auto b = Clock::now();
        irc.HandleLine(line);
        const auto c = Clock::now();
        clockNs += double((b - a).count());
        auto& [ns, count] = kinds[kind];
        ns += double((c - b).count());
        ++count;
    }
    const double perRead = clockNs / double(lines.size());
    std::printf("per line kind (one line at a time, %.1f ns of clock reading taken off):\n",
                perRead);
    for (const auto& [kind, v] : kinds) {
        const double each = v.first / double(v.second) - perRead;
        std::printf("  %-22s %8zu lines  %7.1f ns a line  %6.1f ms in all\n", kind.constData(),
                    v.second, each, each * double(v.second) / 1e6);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool byKind = argc > 2 && std::strcmp(argv[2], "--kinds") == 0;
    const std::vector<QByteArray> lines = MakeLines();

    // The engine talks to a silent server on loopback so that it counts as connected.
    TSilentServer server;
    TIRCClient irc;
    irc.Server = "127.0.0.1";
    irc.Port = server.Port();
    irc.SetNick("me");
    irc.Connect();
    while (irc.State() != TIRCState::stConnected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // Warm-up: one pass so the channels and their members are in.
    for (const QByteArray& line : lines)
        irc.HandleLine(line);
    const size_t heapAfterWarmUp = HeapInUse(), usersAfterWarmUp = irc.Users().Count();
    size_t members = 0;
    for (TChannel* c : irc.Channels().All())
        members += c->Members().size();
    std::printf("after warm-up: %zu channels, %zu members\n", irc.Channels().Count(), members);

    std::vector<double> base, parse, engine;
    size_t sink = 0;
    TIrcLine parsed;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        sink += Split(lines);
        base.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        for (const QByteArray& line : lines) {
            ParseIrcLine(line, parsed);
            sink += size_t(parsed.Command.size());
        }
        parse.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        for (const QByteArray& line : lines)
            irc.HandleLine(line);
        engine.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        std::printf("round %d: heap in use %.1f MiB, users %zu\n", r + 1, HeapInUse() / 1048576.0,
                    irc.Users().Count());
    }
    if (byKind)
        PrintKinds(irc, lines);
    std::printf("%d lines, %d channels of %d members (sink %zu)\n", LineCount, Channels, Members,
                sink);
    PrintStats("baseline (memchr split)", base);
    PrintStats("parse alone", parse);
    PrintStats("engine (parse + dispatch)", engine);
    // A chat user gets a few lines a second: what counts is the time of one line.
    for (auto* times : {&parse, &engine})
        std::sort(times->begin(), times->end());
    std::printf("a line, median: parse %.0f ns, parse + dispatch %.0f ns\n",
                parse[parse.size() / 2] * 1e6 / LineCount,
                engine[engine.size() / 2] * 1e6 / LineCount);
    std::printf("after warm-up: heap in use %.1f MiB, users %zu\n", heapAfterWarmUp / 1048576.0,
                usersAfterWarmUp);
    return 0;
}
