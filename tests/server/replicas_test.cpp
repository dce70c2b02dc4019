// Several service processes on one PostgreSQL database, as the directory runs past one
// machine: shared imports and figures, one watcher at a time, and a database restart.

#include "peers/freeports.h"
#include "peers/pgdatabase.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TReplica {
public:
    explicit TReplica(const QString& db, const QStringList& extra = {}) : Port(FreePortRun(1)) {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(SONAVIRE_SERVICE_BIN,
                       QStringList{"--listen", QString("127.0.0.1:%1").arg(Port), "--db", db,
                                   "--data-dir", SONAVIRE_DATA_DIR, "--time-report", "off"} +
                           extra);
    }
    ~TReplica() {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    QString Log() {
        FLog += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FLog;
    }
    bool WaitForLog(const QString& text, int times = 1) {
        return QTest::qWaitFor([&] { return Log().count(text) >= times; }, 20000);
    }
    // The uncompressed list, or nothing when no answer came.
    QByteArray List() const {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, Port);
        if (!s.waitForConnected(3000))
            return {};
        s.write("GET /?compress=0 HTTP/1.0\r\n\r\n");
        QByteArray got;
        while (s.waitForReadyRead(3000))
            got += s.readAll();
        got += s.readAll();
        if (!got.startsWith("HTTP/1.0 200") && !got.startsWith("HTTP/1.1 200"))
            return {};
        return got.mid(got.indexOf("\r\n\r\n") + 4);
    }
    void Kill() {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }

    const quint16 Port;

private:
    QProcess FProcess;
    QString FLog;
};

int Import(const QString& db, const char* format, const char* fixture) {
    QProcess import;
    import.setProcessChannelMode(QProcess::ForwardedChannels);
    import.start(SONAVIRE_SERVICE_BIN,
                 {"import", format,
                  QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/" + fixture, "--db", db});
    return import.waitForFinished(30000) ? import.exitCode() : -1;
}

TEST(Replicas, SeeEachOthersImportsAndLiveFigures) {
    TPgTestDatabase db;
    TReplica a(db.Uri(), {"--demo-stations", "2", "--demo-port-base",
                          QString::number(FreePortRun(2)), "--title-seconds", "1"});
    TReplica b(db.Uri()); // both start at once on the empty database: one makes the schema
    ASSERT_TRUE(a.WaitForLog("serving")) << a.Log().toStdString();
    ASSERT_TRUE(b.WaitForLog("serving")) << b.Log().toStdString();
    const QByteArray first = b.List();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(a.List().count('\n'), first.count('\n')) << "both answer the same stations";
    // The demo stations of the first replica change their songs; the second follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.List() != first; }, 10000));

    ASSERT_EQ(Import(db.Uri(), "m3u", "stations.m3u"), 0);
    QElapsedTimer seen;
    seen.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return a.List().contains("M3U Station") && b.List().contains("M3U Station"); },
        10000));
    std::printf("an import reached both replicas %lld ms after it ended\n",
                (long long)seen.elapsed());
}

TEST(Replicas, TheWatcherMovesWhenItsReplicaIsKilled) {
    TPgTestDatabase db;
    const QStringList watch{"--watch-interval", "60"};
    auto a = std::make_unique<TReplica>(db.Uri(), watch);
    ASSERT_TRUE(a->WaitForLog("this replica now runs the station watcher"))
        << a->Log().toStdString();
    TReplica b(db.Uri(), watch);
    ASSERT_TRUE(b.WaitForLog("another replica runs the station watcher")) << b.Log().toStdString();
    EXPECT_FALSE(b.Log().contains("now runs"));

    QElapsedTimer took;
    took.start();
    a->Kill(); // no goodbye: the database sees the session end
    ASSERT_TRUE(b.WaitForLog("this replica now runs the station watcher")) << b.Log().toStdString();
    std::printf("the watcher moved %lld ms after its replica was killed\n",
                (long long)took.elapsed());
    a.reset();
    TReplica c(db.Uri(), watch);
    EXPECT_TRUE(c.WaitForLog("another replica runs the station watcher")) << c.Log().toStdString();
}

TEST(Replicas, ADatabaseRestartDuringRequestsIsRiddenOut) {
    TPgTestDatabase db;
    TReplica a(db.Uri(), {"--watch-interval", "60"});
    ASSERT_TRUE(a.WaitForLog("this replica now runs the station watcher")) << a.Log().toStdString();
    const QByteArray list = a.List();
    ASSERT_FALSE(list.isEmpty());

    QProcess restart;
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    restart.start(QStringLiteral(SONAVIRE_TEST_DIR) + "/peers/postgres.sh", {"restart"});
    ASSERT_TRUE(restart.waitForStarted());
    int answers = 0;
    while (restart.state() != QProcess::NotRunning) {
        EXPECT_EQ(a.List(), list) << "answers come from the cached copy meanwhile";
        ++answers;
        QTest::qWait(20);
    }
    ASSERT_EQ(restart.exitCode(), 0);
    EXPECT_GT(answers, 0);
    EXPECT_TRUE(a.WaitForLog("lost the database connection")) << a.Log().toStdString();
    EXPECT_TRUE(a.WaitForLog("the database connection is back")) << a.Log().toStdString();
    EXPECT_TRUE(a.WaitForLog("this replica now runs the station watcher", 2))
        << "the duty lock is held again: " << a.Log().toStdString();
    EXPECT_EQ(a.List(), list);

    // Notifications flow again after the reconnection.
    ASSERT_EQ(Import(db.Uri(), "m3u", "stations.m3u"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.List().contains("M3U Station"); }, 10000));
}

TEST(Replicas, AnUnreachableDatabaseStopsTheStartWithItsReason) {
    QProcess p;
    p.start(SONAVIRE_SERVICE_BIN, {"--listen", QString("127.0.0.1:%1").arg(FreePortRun(1)), "--db",
                                   "postgresql://sonavire:secret@127.0.0.1:1/x"});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString error = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(error.contains("cannot connect to postgresql://sonavire@127.0.0.1:1/x"))
        << error.toStdString();
    EXPECT_FALSE(error.contains("secret"));
}

TEST(Replicas, AnImportNamesTheDatabaseWithoutItsPassword) {
    TPgTestDatabase db;
    QString uri = db.Uri();
    uri.replace("sonavire@", "sonavire:secret@"); // the test server does not ask for it
    QProcess import;
    import.start(SONAVIRE_SERVICE_BIN,
                 {"import", "m3u",
                  QStringLiteral(SONAVIRE_TEST_DIR) + "/server/fixtures/stations.m3u", "--db",
                  uri});
    ASSERT_TRUE(import.waitForFinished(30000));
    EXPECT_EQ(import.exitCode(), 0);
    const QString said = QString::fromUtf8(import.readAllStandardOutput());
    EXPECT_TRUE(said.contains("imported 2 station(s)") && said.contains(db.Name))
        << said.toStdString();
    EXPECT_FALSE(said.contains("secret")) << said.toStdString();
}

} // namespace
