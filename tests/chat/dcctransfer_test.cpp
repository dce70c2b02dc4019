// DCC file transfers between two transfers on loopback: whole files byte-exact, the block and
// acknowledgement rhythm, cancels from either side, and the progress lines.

#include "chat/dcctransfer.h"
#include "rununtil.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Each test writes its files into its own QTemporaryDir, which is removed along with the fixture.
class DccTransfer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        // The returned path is used even if open failed. The EXPECT records that failure, and the
        // transfer then fails on its own. The QFile closes when it goes out of scope, so the data
        // is flushed before anything reads it.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QByteArray Random(qsizetype size) {
        QByteArray b(size, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator rng(5);
        for (qsizetype i = 0; i < size; ++i)
            b[i] = char(rng.bounded(256));
        return b;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        // On a missing file the "<missing>" marker makes a comparison fail. An empty array could
        // wrongly match empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The offer the sender would put in its CTCP query, read back as the receiver reads it.
    static TDccOffer OfferOf(const TDccTransfer& sender) {
        // This round trip checks that the sender's arguments parse the way a real receiver reads
        // them. value_or lets the test go on, with a default offer, after a failed EXPECT.
        const TDccOfferResult r = ReadDccOffer("DCC", "SEND " + sender.OfferArguments());
        EXPECT_TRUE(r.Offer.has_value()) << r.Error.toStdString();
        return r.Offer.value_or(TDccOffer{});
    }
};

TEST_F(DccTransfer, AWholeFileArrivesByteExact) {
    const QByteArray content = Random(8 << 20);
    TDccTransfer sender, receiver;
    ASSERT_TRUE(sender.StartSending(Write("big file.bin", content), "127.0.0.1"))
        << sender.Error.toStdString();
    EXPECT_TRUE(sender.OfferArguments().startsWith("big_file.bin 2130706433 "));
    ASSERT_TRUE(receiver.StartReceiving(dir.filePath("received.bin"), OfferOf(sender)));
    // On a timeout the message shows how far each side got.
    ASSERT_TRUE(RunUntil([&] { return sender.Done() && receiver.Done(); }, 60000))
        << sender.Transferred() << " / " << receiver.Transferred();
    EXPECT_EQ(sender.Status, "Done Sending");
    EXPECT_EQ(receiver.Status, "Done Receiving");
    EXPECT_EQ(Read(dir.filePath("received.bin")), content);
}

// A 1000-byte file gives two progress reports on the receiver: a 512-byte block, then the 488
// bytes left, for 1000 in all.
TEST_F(DccTransfer, BlocksGoOutOneForEachAcknowledgement) {
    TDccTransfer sender, receiver;
    ASSERT_TRUE(sender.StartSending(Write("small.txt", Random(1000)), "127.0.0.1"));
    QList<quint32> received;
    receiver.OnProgress = [&](TDccTransfer* t) { received << t->Transferred(); };
    ASSERT_TRUE(receiver.StartReceiving(dir.filePath("small.out"), OfferOf(sender)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.Done() && receiver.Done(); }, 10000));
    EXPECT_EQ(received, (QList<quint32>{512, 1000}));
    EXPECT_EQ(Read(dir.filePath("small.out")).size(), 1000);
}

TEST_F(DccTransfer, ACancelHalfWayOnEitherSide) {
    const QByteArray content = Random(4 << 20);
    // The sender cancels: the receiver is told, and keeps what came as a ".part" file.
    {
        TDccTransfer sender, receiver;
        ASSERT_TRUE(sender.StartSending(Write("a.bin", content), "127.0.0.1"));
        QString failure;
        receiver.OnFailed = [&](TDccTransfer*, const QString& m) { failure = m; };
        // This runs on every progress report. Once half of the 4 MiB is in, the sender is
        // cancelled from inside the receiver's callback.
        receiver.OnProgress = [&](TDccTransfer* t) {
            if (t->Transferred() >= content.size() / 2)
                sender.Cancel();
        };
        ASSERT_TRUE(receiver.StartReceiving(dir.filePath("a.out"), OfferOf(sender)));
        ASSERT_TRUE(RunUntil([&] { return receiver.Done(); }, 30000));
        EXPECT_EQ(failure, "Sender closed file transfer");
        // Arriving short of the full size proves the cancel cut the transfer off.
        EXPECT_LT(receiver.Transferred(), quint32(content.size()));
        EXPECT_TRUE(QFile::exists(dir.filePath("a.out.part")));
        EXPECT_FALSE(QFile::exists(dir.filePath("a.out")));
    }
    // The receiver cancels: the sender stops with what it sent.
    {
        TDccTransfer sender, receiver;
        ASSERT_TRUE(sender.StartSending(Write("b.bin", content), "127.0.0.1"));
        receiver.OnProgress = [&](TDccTransfer* t) {
            if (t->Transferred() >= content.size() / 2)
                t->Cancel();
        };
        ASSERT_TRUE(receiver.StartReceiving(dir.filePath("b.out"), OfferOf(sender)));
        // Only the sender is waited for here. A cancel by the receiver still ends the sender with
        // "Done Sending" and not with an error.
        ASSERT_TRUE(RunUntil([&] { return sender.Done(); }, 30000));
        EXPECT_EQ(sender.Status, "Done Sending");
        EXPECT_LT(sender.Transferred(), quint32(content.size()));
    }
}

TEST_F(DccTransfer, BadFilesAndASenderThatSendsTooMuch) {
    TDccTransfer empty;
    // An empty file is refused up front, and the error text explains why.
    EXPECT_FALSE(empty.StartSending(Write("empty.txt", {}), "127.0.0.1"));
    EXPECT_TRUE(empty.Error.endsWith("is empty: there is nothing to send."))
        << empty.Error.toStdString();
    TDccTransfer missing;
    EXPECT_FALSE(missing.StartSending(dir.filePath("nope.txt"), "127.0.0.1"));
    TDccTransfer unwritable;
    QDir().mkpath(dir.filePath("folder"));
    // The target path is a directory, so the receiver cannot create its file. The offer's fields
    // are, in order: name, address, port, size and complete.
    EXPECT_FALSE(unwritable.StartReceiving(dir.filePath("folder"),
                                           TDccOffer{"X", "127.0.0.1", 1, 10, true}));
    EXPECT_TRUE(unwritable.Error.startsWith("Cannot create ")) << unwritable.Error.toStdString();

    // A sender announcing 100 bytes and sending 600: only 100 are written.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = raw.nextPendingConnection();
        // This raw server sends 600 bytes at once and reads nothing back. It stands for a sender
        // that goes past the size it offered.
        s->write(QByteArray(600, 'q'));
    });
    TDccTransfer receiver;
    ASSERT_TRUE(receiver.StartReceiving(dir.filePath("capped.out"),
                                        TDccOffer{"X", "127.0.0.1", raw.serverPort(), 100, true}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.Done(); }, 10000));
    EXPECT_EQ(receiver.Status, "Done Receiving");
    // Only the offered 100 bytes are written, and the transfer still ends as "Done Receiving".
    EXPECT_EQ(Read(dir.filePath("capped.out")), QByteArray(100, 'q'));
}

TEST_F(DccTransfer, AFullDiskStopsWithAClearMessageAndKeepsThePart) {
    const QByteArray content = Random(4 << 20);
    // The 4 MiB source must exist before the 1 MiB limit, or writing it would fail too.
    const QString source = Write("big.bin", content); // written before the limit below
    // A file size limit stands in for a full disk: writes past 1 MiB fail.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the test
    // process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &small);
    TDccTransfer sender, receiver;
    ASSERT_TRUE(sender.StartSending(source, "127.0.0.1"));
    QString failure;
    receiver.OnFailed = [&](TDccTransfer*, const QString& m) { failure = m; };
    ASSERT_TRUE(receiver.StartReceiving(dir.filePath("full.out"), OfferOf(sender)));
    // The result is kept, and the limit and signal handler are restored before any ASSERT can
    // return early. Otherwise later tests would run under the 1 MiB limit.
    const bool ended = RunUntil([&] { return receiver.Done(); }, 30000);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(failure.startsWith("Cannot write " + dir.filePath("full.out") + ": "))
        << failure.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("full.out.part")));
    // The kept part can be no larger than the 1 MiB the limit allowed.
    EXPECT_LE(QFileInfo(dir.filePath("full.out.part")).size(), 1 << 20);
    ASSERT_TRUE(RunUntil([&] { return sender.Done(); }, 10000));
    EXPECT_EQ(sender.Status, "Done Sending");
}

// An offer names the address the chat connection leaves from, and only that address listens:
// another address of the same machine is refused.
TEST_F(DccTransfer, AnOfferListensOnTheAddressItNamesOnly) {
    TDccTransfer sender;
    // An IPv4-mapped IPv6 address is accepted and offered as the plain IPv4 number.
    ASSERT_TRUE(sender.StartSending(Write("a.txt", "abc"), "::ffff:127.0.0.1"))
        << sender.Error.toStdString();
    EXPECT_TRUE(sender.OfferArguments().startsWith("a.txt 2130706433 "));
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        QTcpSocket probe;
        probe.connectToHost(address, sender.ListeningPort());
        EXPECT_EQ(probe.waitForConnected(3000), QString(address) == "127.0.0.1") << address;
    }
    TDccTransfer v6;
    // A plain IPv6 address is refused, because the offer carries a 32-bit IPv4 number. The error
    // names IPv4.
    EXPECT_FALSE(v6.StartSending(Write("b.txt", "abc"), "::1"));
    EXPECT_TRUE(v6.Error.contains("IPv4")) << v6.Error.toStdString();
}

TEST(DccTexts, ProgressLinesAndTheAddressNumber) {
    // 50000 of 100000 is 50%, and the text keeps a trailing space.
    EXPECT_EQ(TDccTransfer::SpeedText(50000, 100000), "50000 of 100000 (50%) ");
    // 50000 bytes in 5000 ms is 10000 cps. The other 50000 bytes then take 5 s, shown as "0:05".
    EXPECT_EQ(TDccTransfer::TimeText(50000, 100000, 5000), "0:05 remaining 10000 cps");
    // With nothing timed yet, the rate is shown as 1 cps. 100000 bytes at 1 cps is 100000 s, which
    // is 1666 minutes and 40 seconds.
    EXPECT_EQ(TDccTransfer::TimeText(0, 100000, 0), "1666:40 remaining 1 cps");
    // 192·2^24 + 168·2^16 + 1·2^8 + 20 = 3232235796.
    EXPECT_EQ(TDccTransfer::AddressNumber("192.168.1.20"), 3232235796u);
}

} // namespace
