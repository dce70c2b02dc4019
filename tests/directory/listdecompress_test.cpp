#include "directory/listdecompress.h"
#include "listfixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QByteArray Plain = ListText({Station("10.0.0.1:8000", "A"), Station("10.0.0.2:8010", "B")});

TEST(ListDecompress, ZlibGzipAndPlainAllGiveTheList) {
    EXPECT_EQ(DecompressList(Zlib(Plain)), Plain);
    EXPECT_EQ(DecompressList(Gzip(Plain)), Plain);
    EXPECT_EQ(DecompressList(Plain), Plain);
    EXPECT_EQ(DecompressList("short\0x"), "short\0x"); // under 10 bytes: as it is
}

TEST(ListDecompress, AGzipHeaderWithAFileNameIsSkippedWhole) {
    QByteArray gz = Gzip(Plain);
    gz[3] = char(gz[3] | 0x08); // FNAME
    gz.insert(10, QByteArray("stations.txt\0", 13));
    EXPECT_EQ(DecompressList(gz), Plain);
}

TEST(ListDecompress, BrokenDataKeepsWhatInflatedBeforeTheError) {
    const QByteArray z = Gzip(Plain);
    // A broken trailer: the whole text is there.
    QByteArray badTrailer = z;
    badTrailer[badTrailer.size() - 3] = char(badTrailer[badTrailer.size() - 3] ^ 0xFF);
    EXPECT_EQ(DecompressList(badTrailer), Plain);
    // Cut in the middle: a prefix of the text.
    const QByteArray cut = DecompressList(Zlib(Plain).left(Zlib(Plain).size() / 2));
    EXPECT_TRUE(Plain.startsWith(cut)) << cut.constData();
    // Random bytes with a NUL: nothing inflates, the bytes stay as they came.
    QByteArray junk(4000, '\0');
    for (char& c : junk)
        c = char(QRandomGenerator::global()->bounded(256));
    junk[5] = '\0';
    junk[0] = 0x01;
    EXPECT_EQ(DecompressList(junk), junk);
}

TEST(ListDecompress, OutputIsCappedAndCutAtItsFirstNul) {
    const QByteArray bomb = Zlib(QByteArray(64 << 20, 'A')); // 64 MiB from about 64 KiB
    const QByteArray capped = DecompressList(bomb, 8 << 20);
    EXPECT_EQ(capped.size(), 8 << 20);
    EXPECT_EQ(DecompressList(Zlib(QByteArray("\\fieldcount\\1\\a\\x\\\0tail junk", 27))),
              "\\fieldcount\\1\\a\\x\\");
}

} // namespace
