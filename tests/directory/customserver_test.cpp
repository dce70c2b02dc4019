/*
 * Tests TSCServer, a directory station record. It covers the record's duration text, columns and
 * info rows, its derived levels and keys, and the Query cycle, which pings the station by ICMP or
 * not at all and fires its callback once. StartAsyncPing is also tested: attempts in flight share
 * one socket and each ends at its own deadline. The SilentNet and NoIcmp groups expect a network
 * where echoes go unanswered or cannot be sent.
 */
#include "core/netutils.h"
#include "directory/asyncping.h"
#include "directory/customserver.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(FormatDuration, Examples) {
    // 90061 s is 86400 + 3600 + 61, giving "1d 1h 1m". 172920 s shows its zero hour as nothing
    // ("2d 2m"). Anything under a minute reads "0m", but zero or less reads "0".
    struct {
        int64_t s;
        const char* text;
    } cases[] = {{-5, "0"},       {0, "0"},         {59, "0m"},          {3599, "59m"},
                 {3600, "1h 0m"}, {86400, "1d 0m"}, {90061, "1d 1h 1m"}, {172800 + 120, "2d 2m"}};
    for (auto c : cases)
        EXPECT_EQ(FormatDuration(c.s), c.text) << c.s;
}

TEST(SCServer, ColumnsRowAndInfoRows) {
    EXPECT_EQ(TSCServer::GetColumns().size(), 6);
    EXPECT_EQ(TSCServer::GetColumns()[4].Caption, "Avg Time");
    EXPECT_EQ(TSCServer::GetColumns()[4].ColumnKind, TColumnKind::AvgTime);

    TSCServer s("10.1.1.1", "8000");
    EXPECT_EQ(s.QueryPort, "8000");
    EXPECT_EQ(s.Ping, 9999);
    s.Name = "Rock Radio";
    s.NumPlayers = 3;
    s.MaxPlayers = 32;
    s.Bitrate = 128;
    s.AvgTime = 3600;
    QStringList row;
    // The row holds name, ping, "listeners/max", bit rate, formatted average time and uptime; the
    // uptime is "0" while no uptime start is set.
    s.FillRow(row);
    EXPECT_EQ(row, (QStringList{"Rock Radio", "9999", "3/32", "128", "1h 0m", "0"}));
    s.BuildInfoRows();
    ASSERT_EQ(s.Rules.size(), 8u); // no uptime row without an uptime
    EXPECT_EQ(s.Rules[1].Name, "Current Song");
    EXPECT_TRUE(s.Rules[1].Value.startsWith("Unknown - See "));
    EXPECT_TRUE(s.Rules[1].Value.endsWith(" for more info"));

    // The uptime started 90061 s ago. The checks below use startsWith because the clock may tick
    // between setting it and building the rows.
    s.UptimeStart = int32_t(UnixNow() - 90061);
    s.SongTitle = "Artist - Song";
    s.BuildInfoRows();
    ASSERT_EQ(s.Rules.size(), 9u);
    EXPECT_EQ(s.Rules[8].Name, "Total up time");
    EXPECT_TRUE(s.Rules[8].Value.startsWith("1d 1h 1m"));
    EXPECT_EQ(s.Rules[1].Value, "Artist - Song");
    row.clear();
    s.FillRow(row);
    EXPECT_TRUE(row[5].startsWith("1d 1h"));
}

TEST(SCServer, DerivedDisplayValues) {
    TSCServer s("h", "1");
    struct {
        int ping, level;
    } speeds[] = {{0, 63}, {9, 63}, {10, 62}, {255, 38}, {629, 1}, {630, 0}, {9999, 0}};
    // The level drops by one for every 10 ms of ping below 63: 255 ms gives 63 - 25 = 38, and from
    // 630 ms on it is 0.
    for (auto c : speeds) {
        s.Ping = c.ping;
        EXPECT_EQ(s.SpeedLevel(), c.level) << c.ping;
    }
    struct {
        int bitrate, quality;
    } qualities[] = {{0, 1}, {28, 1}, {29, 2}, {48, 2}, {56, 3}, {112, 3}, {113, 4}, {320, 4}};
    // Quality bands: up to 28 kbps is 1, 29 to 48 is 2, 56 to 112 is 3, and from 113 on it is 4.
    for (auto c : qualities) {
        s.Bitrate = c.bitrate;
        EXPECT_EQ(s.QualityLevel(), c.quality) << c.bitrate;
    }
    s.Bitrate = 64;
    // 64 kbps is too fast for a 48 kbps limit but not for 999.
    EXPECT_TRUE(s.TooFastFor(48));
    EXPECT_FALSE(s.TooFastFor(999));
    EXPECT_EQ(s.BitrateSortKey(), 64);
    // With StreamType 1 the sort key is double the bit rate: 64 becomes 128.
    s.StreamType = 1;
    EXPECT_EQ(s.BitrateSortKey(), 128);
    s.MaxPlayers = 32;
    s.NumPlayers = 0;
    EXPECT_EQ(s.ListenerState(), TSCServer::TListenerState::Empty);
    s.NumPlayers = 32;
    EXPECT_EQ(s.ListenerState(), TSCServer::TListenerState::Full);
    s.NumPlayers = 7;
    EXPECT_EQ(s.ListenerState(), TSCServer::TListenerState::Partial);
    s.StreamURL = "http://h:1/live";
    EXPECT_EQ(s.StationKey(), "http://h:1/live");
    // Type 0 keys the station by "host:port"; any other type used the stream URL.
    s.StreamType = 0;
    EXPECT_EQ(s.StationKey(), "h:1");
}

// Counts callback events and keeps the milliseconds from Start to the latest one; elapsed stays -1
// until the callback fires.
struct QueryRun {
    int events = 0;
    QElapsedTimer clock;
    qint64 elapsed = -1;
    void Start(TSCServer& s) {
        clock.start();
        s.Query([this](TCustomServer*) {
            ++events;
            elapsed = clock.elapsed();
        });
    }
};

TEST(SCServer, WithPingingOffTheQueryEndsAfter100msKeepingTheDirectorysPing) {
    TSCServer s("127.0.0.1", "8000");
    s.PingMode = TPingMode::Off;
    s.Ping = 42;
    s.Responding = true;
    QueryRun run;
    run.Start(s);
    EXPECT_TRUE(s.Busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.events > 0; }, 3000));
    // With pinging off the query ends on a timer of about 100 ms; 90 allows for a timer firing a
    // little early.
    EXPECT_GE(run.elapsed, 90);
    EXPECT_LT(run.elapsed, 1000);
    EXPECT_EQ(s.Ping, 42);
    EXPECT_TRUE(s.Responding);
    EXPECT_FALSE(s.Busy);
    EXPECT_EQ(s.Rules.size(), 8u); // the query built the info rows
}

// Queries of records given a pool reuse its timers; a record whose pool went away while it was
// querying still ends its query, and records querying together never share a timer.
TEST(SCServer, QueryTimersComeFromTheListsPoolAndOutliveIt) {
    auto pool = std::make_shared<TQueryTimerPool>();
    TSCServer a("127.0.0.1", "8000"), b("127.0.0.1", "8001");
    for (TSCServer* s : {&a, &b}) {
        s->PingMode = TPingMode::Off;
        s->TimerPool = pool;
    }
    QueryRun first;
    first.Start(a);
    const QTimer* timer = a.QueryTimer.get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.events > 0; }, 3000));
    // The record gives its timer back when the query ends.
    EXPECT_FALSE(a.QueryTimer);

    QueryRun again, other;
    again.Start(a);
    other.Start(b);
    EXPECT_EQ(a.QueryTimer.get(), timer); // the same timer, back from the pool
    // b cannot get a's timer while a still holds it, so the pool hands b another.
    EXPECT_NE(b.QueryTimer.get(), timer);
    // Dropping the pool while both queries run must still let each end exactly once.
    pool.reset(); // the list is gone while both query
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.events > 0 && other.events > 0; }, 3000));
    EXPECT_EQ(again.events, 1);
    EXPECT_EQ(other.events, 1);
    EXPECT_TRUE(a.Responding);
    EXPECT_FALSE(a.Busy);
    EXPECT_FALSE(b.Busy);
}

TEST(SCServer, AnIcmpQueryOfLoopbackMeasuresAPing) {
    TSCServer s("127.0.0.1", "8000");
    QueryRun run;
    // PingMode keeps its default here, so this query pings loopback for real.
    run.Start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.events > 0; }, 5000));
    // The extra 50 ms would reveal a second event for the same query.
    QTest::qWait(50);
    EXPECT_EQ(run.events, 1);
    EXPECT_TRUE(s.Responding);
    EXPECT_LT(s.Ping, 1000);
    EXPECT_EQ(s.RetryCount, 0);
}

TEST(SCServer, NotRespondingAlwaysEndsWith9999) {
    for (TPingMode mode : {TPingMode::ICMP, TPingMode::Off}) {
        TSCServer s("127.0.0.1", "8000");
        // The name "NOT RESPONDING" forces the ping to 9999 in both modes, overriding the 12 set
        // below.
        s.PingMode = mode;
        s.Name = "NOT RESPONDING";
        s.Ping = 12;
        QueryRun run;
        run.Start(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.events > 0; }, 5000));
        EXPECT_EQ(s.Ping, 9999);
    }
}

TEST(SCServer, DestroyingABusyRecordFiresItsEventOnceAndDropsTheLatePing) {
    int events = 0;
    bool responding = true;
    {
        TSCServer s("127.0.0.1", "8000");
        // The record is destroyed while its ping is still out; its callback must fire then, with
        // Responding false.
        s.Query([&](TCustomServer* r) {
            ++events;
            responding = r->Responding;
        });
        ASSERT_TRUE(s.Busy);
    } // the ping thread's answer arrives after this
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(responding);
    QTest::qWait(300); // a late result must not touch the freed record
    EXPECT_EQ(events, 1);
}

// Attempts in flight together share one socket: each gets its own reply once, never during the
// call that started it, whether the host is an address or a name.
TEST(AsyncPing, AttemptsInFlightTogetherEachGetTheirOwnReplyOnce) {
    // Every tenth attempt goes to "localhost" by name and the rest to 127.0.3.N. A success adds 1
    // and a failure adds 100, so all forty equal to 1 means one successful reply each.
    std::vector<int> replies(40, 0);
    bool inside = true;
    bool deliveredInside = false;
    for (int i = 0; i < 40; ++i) {
        const QString host =
            i % 10 == 9 ? QStringLiteral("localhost") : "127.0.3." + QString::number(1 + i);
        StartAsyncPing(host, [&, i](const TPingResult& r) {
            // This would be set if any callback ran inside the StartAsyncPing call itself.
            deliveredInside = deliveredInside || inside;
            replies[size_t(i)] += r.Succeeded ? 1 : 100;
        });
    }
    inside = false;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::count(replies.begin(), replies.end(), 0) == 0; }, 5000));
    // A duplicate reply during these 100 ms would raise a count to 2.
    QTest::qWait(100);
    EXPECT_FALSE(deliveredInside);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), 1), 40);
}

// Runs only inside the namespaces of tests/net/icmp_netns.sh: nothing answers echoes.
// Each attempt ends at its own deadline, whatever order they were started in.
TEST(SilentNet, UnansweredAttemptsEndAtTheirOwnDeadlines) {
    std::vector<std::pair<int, qint64>> ended; // timeout, when it ended
    QElapsedTimer clock;
    clock.start();
    // The attempts are started in the order 600, 200, 400 ms but must end in deadline order; each
    // may end at most 5 ms early.
    for (int timeout : {600, 200, 400})
        StartAsyncPing(
            "127.0.0.1",
            [&, timeout](const TPingResult& r) {
                EXPECT_FALSE(r.Succeeded);
                ended.emplace_back(timeout, clock.elapsed());
            },
            timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 3; }, 5000));
    ASSERT_EQ(ended[0].first, 200);
    ASSERT_EQ(ended[1].first, 400);
    ASSERT_EQ(ended[2].first, 600);
    for (const auto& [timeout, at] : ended) {
        EXPECT_GE(at, timeout - 5);
        EXPECT_LT(at, timeout + 1000);
    }
}

TEST(SilentNet, AStationThatNeverAnswersIsTriedTwiceThenGets9999) {
    TSCServer s("127.0.0.1", "8000");
    s.Ping = 55;
    QueryRun run;
    run.Start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.events > 0; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(run.events, 1);
    EXPECT_GE(run.elapsed, 3600); // two attempts of 2 s (timers may fire a little early)
    EXPECT_EQ(s.Ping, 9999);
    EXPECT_FALSE(s.Responding);
    // RetryCount is back to 0 once the query has ended.
    EXPECT_EQ(s.RetryCount, 0);
}

TEST(NoIcmp, WithoutAnEchoFacilityTheStationEndsAsNotResponding) {
    TSCServer s("127.0.0.1", "8000");
    QueryRun run;
    run.Start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.events > 0; }, 10000));
    EXPECT_EQ(s.Ping, 9999);
    EXPECT_FALSE(s.Responding);
}

} // namespace
