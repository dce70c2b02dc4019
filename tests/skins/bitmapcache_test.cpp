/*
 * Tests TBitmapCache, which returns a picture from memory or from its folder and otherwise returns
 * null. In that case it queues a download and later reports the result through OnLoaded. The
 * fixture's loopback server records each requested path and chooses its answer by that path: a 404
 * page, an endless body, a dropped connection, or a small red BMP. Tests cover ordered fetches
 * without duplicates, files already on disk, answers that are no picture, a size cap, bounded
 * retries, an unwritable folder and names that would leave the folder.
 */
#include "net/testserver.h"
#include "skins/bitmapcache.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Encodes an 8 by 4 picture of one colour as BMP bytes, so a loaded picture can be recognised by
// its size.
QByteArray Bmp(QColor colour) {
    QImage image(8, 4, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

class BitmapCache : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TTestServer server;
    QStringList served;
    bool fail = false;
    void SetUp() override {
        server.OnRequest = [this](QTcpSocket* s, const QByteArray& request) {
            // Skips the four bytes "GET " and stops at " HTTP"; "GET /buttons/a.bmp HTTP/1.0"
            // gives "/buttons/a.bmp".
            const QByteArray path = request.mid(4, request.indexOf(" HTTP") - 4);
            served << QString::fromLatin1(path);
            if (path.contains("broken"))
                TTestServer::Reply(s, "HTTP/1.0 404 Not Found\r\n\r\n<html>missing</html>");
            else if (path.contains("endless"))
                TTestServer::Stream(s, "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(64 << 10, 'x'));
            else if (path.contains("empty"))
                s->disconnectFromHost(); // no document at all
            else
                TTestServer::Reply(s, "HTTP/1.0 200 OK\r\n\r\n" + Bmp(Qt::red));
        };
    }
};

TEST_F(BitmapCache, MissingPicturesAreFetchedOnceInOrder) {
    TBitmapCache cache(dir.filePath("buttons"));
    QStringList loaded;
    cache.OnLoaded = [&](TBitmapCache*, const TCachedBitmap& b) {
        loaded << b.Name;
        EXPECT_EQ(b.Tag, 1);
        EXPECT_TRUE(b.Bitmap);
    };
    // Nothing is loaded yet, so every call returns null, even the repeated a.bmp.
    for (const char* name : {"a.bmp", "b.bmp", "a.bmp", "c.bmp"})
        EXPECT_EQ(cache.GetBitmap(name, 1, server.Url(QString("/buttons/") + name)), nullptr);
    EXPECT_EQ(cache.QueueLength(), 3); // asked twice, queued once
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 3; }, 5000));
    // Pictures load in queue order, with one request each.
    EXPECT_EQ(loaded, (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    EXPECT_EQ(served, (QStringList{"/buttons/a.bmp", "/buttons/b.bmp", "/buttons/c.bmp"}));
    // Once loaded, the picture comes from memory and the URL is not used.
    const QImage* a = cache.GetBitmap("a.bmp", 1, "unused");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), QSize(8, 4));
    EXPECT_TRUE(QFile::exists(dir.filePath("buttons/a.bmp")));
}

TEST_F(BitmapCache, AFileOnDiskIsUsedWithoutAnyRequest) {
    QDir().mkpath(dir.filePath("buttons"));
    QFile f(dir.filePath("buttons/known.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bmp(Qt::blue));
    f.close();
    TBitmapCache cache(dir.filePath("buttons"));
    // A port-1 URL would fail, but the file on disk means no request is made.
    EXPECT_TRUE(cache.GetBitmap("known.bmp", 1, "http://127.0.0.1:1/would-fail.bmp"));
    // The pause gives any stray request time to reach the server.
    QTest::qWait(100);
    EXPECT_TRUE(served.isEmpty());
}

TEST_F(BitmapCache, ADocumentThatIsNoPictureIsDeletedAndNotFetchedAgain) {
    TBitmapCache cache(dir.filePath("buttons"));
    int loads = 0;
    cache.OnLoaded = [&](TBitmapCache*, const TCachedBitmap& b) {
        ++loads;
        EXPECT_FALSE(b.Bitmap);
    };
    cache.GetBitmap("broken.bmp", 1, server.Url("/buttons/broken.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 1; }, 5000));
    // The 404 body is not kept on disk, and asking again neither queues nor requests it.
    EXPECT_FALSE(QFile::exists(dir.filePath("buttons/broken.bmp")));
    EXPECT_EQ(cache.GetBitmap("broken.bmp", 1, server.Url("/buttons/broken.bmp")), nullptr);
    QTest::qWait(100);
    EXPECT_EQ(served.size(), 1);
}

// An endless answer stops at the cap and leaves no file behind; the queue goes on.
TEST_F(BitmapCache, AnEndlessAnswerIsCutAtTheCapAndNotKept) {
    TBitmapCache cache(dir.filePath("buttons"));
    QStringList loaded;
    cache.OnLoaded = [&](TBitmapCache*, const TCachedBitmap& b) {
        loaded << b.Name;
        // Only after.bmp should carry a picture.
        EXPECT_EQ(bool(b.Bitmap), b.Name == "after.bmp");
    };
    cache.GetBitmap("endless.bmp", 1, server.Url("/buttons/endless.bmp"));
    cache.GetBitmap("after.bmp", 1, server.Url("/buttons/after.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 2; }, 10000));
    EXPECT_FALSE(QFile::exists(dir.filePath("buttons/endless.bmp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("buttons/after.bmp")));
    // The cut answer is asked for once and not retried.
    EXPECT_EQ(served.count("/buttons/endless.bmp"), 1);
}

TEST_F(BitmapCache, RequestsWithoutADocumentAreRetriedABoundedNumberOfTimes) {
    TBitmapCache cache(dir.filePath("buttons"));
    cache.GetBitmap("empty.bmp", 1, server.Url("/buttons/empty.bmp"));
    cache.GetBitmap("after.bmp", 1, server.Url("/buttons/after.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.contains("/buttons/after.bmp"); }, 5000));
    // An answer with no document is retried exactly MaxAttempts times before the queue moves on.
    EXPECT_EQ(served.count("/buttons/empty.bmp"), TBitmapCache::MaxAttempts);
    EXPECT_EQ(served.last(), "/buttons/after.bmp");
}

TEST_F(BitmapCache, AFolderThatCannotBeWrittenKeepsPicturesInMemoryAndAsksOnce) {
    // A plain file where the folder should be: nothing can be created in it, even as root.
    QFile blocker(dir.filePath("buttons"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TBitmapCache cache(dir.filePath("buttons"));
    int loads = 0;
    cache.OnLoaded = [&](TBitmapCache*, const TCachedBitmap& b) {
        ++loads;
        EXPECT_TRUE(b.Bitmap);
    };
    cache.GetBitmap("a.bmp", 1, server.Url("/buttons/a.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == 1; }, 5000));
    // The extra wait confirms that no second request follows.
    QTest::qWait(200);
    EXPECT_EQ(served, QStringList{"/buttons/a.bmp"});
    // The second ask is answered from memory, with nothing queued.
    const QImage* a = cache.GetBitmap("a.bmp", 1, server.Url("/buttons/a.bmp"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), QSize(8, 4));
    EXPECT_EQ(cache.QueueLength(), 0);
}

TEST_F(BitmapCache, NamesThatWouldLeaveTheFolderAreRefused) {
    TBitmapCache cache(dir.filePath("buttons"));
    // A parent step, a subfolder, an empty name and a name containing ".." are each refused
    // without being queued.
    for (const char* name : {"../evil.bmp", "a/b.bmp", "", "x..bmp"})
        EXPECT_EQ(cache.GetBitmap(name, 1, server.Url("/x.bmp")), nullptr) << name;
    EXPECT_EQ(cache.QueueLength(), 0);
}

} // namespace
