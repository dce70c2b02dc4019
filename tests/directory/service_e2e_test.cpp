// The station list against our own directory service, started as a process on loopback.

#include "directory/serverlist.h"

#include "peers/freeports.h"
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(DirectoryService, AGenreUpdateAndARefreshAgainstTheRealService) {
    QTemporaryDir dir;
    const quint16 port = FreePortRun(1), demo = FreePortRun(2);
    QProcess service;
    service.start(SONAVIRE_SERVICE_BIN,
                  {"--listen", QString("127.0.0.1:%1").arg(port), "--db", dir.filePath("s.db"),
                   "--demo-stations", "2", "--demo-port-base", QString::number(demo), "--data-dir",
                   SONAVIRE_DATA_DIR});
    ASSERT_TRUE(service.waitForReadyRead(10000));

    TSCServerList list;
    list.BaseURL = QString("http://127.0.0.1:%1/?compress=1").arg(port);
    list.ExtraQuery = "&genre=alt";
    QList<TSCServer*> stations;
    int completes = 0;
    std::vector<std::unique_ptr<TCustomServer>> owned;
    list.OnStation = [&](TCustomServerList* l, TCustomServer* s) {
        stations << static_cast<TSCServer*>(s);
        if (auto mine = l->Release(s))
            owned.push_back(std::move(mine));
    };
    list.OnComplete = [&](TCustomServerList*) { ++completes; };
    list.RefreshAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completes == 1; }, 15000));
    QStringList names;
    TSCServer* demoStation = nullptr;
    for (TSCServer* s : stations) {
        names << s->Name;
        EXPECT_TRUE(s->Responding) << s->Name.toStdString();
        EXPECT_LT(s->Ping, 1000);
        if (s->Port == QString::number(demo))
            demoStation = s;
    }
    EXPECT_TRUE(names.contains("Alt Central"));
    EXPECT_TRUE(names.contains("Alt Underground"));
    ASSERT_TRUE(demoStation);
    EXPECT_EQ(demoStation->Genre, "Alt");
    EXPECT_EQ(demoStation->NumPlayers, 0);
    EXPECT_FALSE(demoStation->SongTitle.isEmpty());

    // A listener tunes in; a refresh of that station shows it.
    QTcpSocket listener;
    listener.connectToHost(QHostAddress::LocalHost, demo);
    ASSERT_TRUE(listener.waitForConnected(3000));
    listener.write("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(listener.waitForReadyRead(3000));
    list.RefreshServers({demoStation});
    ASSERT_TRUE(QTest::qWaitFor([&] { return completes == 2; }, 15000));
    EXPECT_EQ(demoStation->NumPlayers, 1);
    EXPECT_NE(demoStation->Name, "NOT RESPONDING");

    service.terminate();
    service.waitForFinished(5000);
}

} // namespace
