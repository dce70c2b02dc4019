// The station list against our own directory service, started as a process on loopback.

#include "directory/serverlist.h"

#include "peers/serviceprocess.h"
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
    TServiceProcess service(dir.filePath("s.db"), 2);
    ASSERT_TRUE(service.Ready);
    const quint16 demo = service.DemoBase;

    TSCServerList list;
    list.BaseURL = service.DirectoryURL();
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
}

} // namespace
