/*
 * Tests DecompressList, which returns a zlib, gzip or plain directory document as text, keeps what
 * inflated before an error, caps the output and cuts it at its first NUL. Tests TInflatingText,
 * which inflates on a worker thread while a reader polls Progress, waits with WaitForMore and may
 * Cancel. Both paths must yield the same text.
 */
#include "core/workerthread.h"
#include "directory/listdecompress.h"
#include "listfixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>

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
    // Sets the gzip FNAME flag and puts a NUL-terminated name after the fixed 10-byte header; the
    // decoder has to skip through that NUL before the deflate data.
    gz[3] = char(gz[3] | 0x08); // FNAME
    gz.insert(10, QByteArray("stations.txt\0", 13));
    EXPECT_EQ(DecompressList(gz), Plain);
}

TEST(ListDecompress, BrokenDataKeepsWhatInflatedBeforeTheError) {
    const QByteArray z = Gzip(Plain);
    // A broken trailer: the whole text is there.
    QByteArray badTrailer = z;
    // The byte flipped lies in the gzip trailer, after all the deflate data, so only the check
    // fails.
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
    // The 8 MiB cap stops inflation at exactly 8 << 20 bytes.
    const QByteArray capped = DecompressList(bomb, 8 << 20);
    EXPECT_EQ(capped.size(), 8 << 20);
    // The inflated text ends at its NUL, so the tail after it never reaches the reader.
    EXPECT_EQ(DecompressList(Zlib(QByteArray("\\fieldcount\\1\\a\\x\\\0tail junk", 27))),
              "\\fieldcount\\1\\a\\x\\");
}

// What a list reader sees of a text: up to its first NUL.
QByteArray CutAtNul(const QByteArray& text) {
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

// Inflates on a worker thread while this thread reads: every snapshot of the readable text must
// be a prefix of the final one (bytes once readable never change). Returns the text as a list
// reader sees it.
QByteArray InflateWhileReading(const QByteArray& document, qsizetype maxOutput,
                               int* snapshots = nullptr) {
    // The text is shared with the posted job, so it stays alive for as long as Run needs it.
    auto text = std::make_shared<TInflatingText>(document, maxOutput);
    QList<QByteArray> seen;
    {
        TWorkerThread worker;
        worker.Post([text] { text->Run(); });
        for (;;) {
            const auto [available, complete] = text->Progress();
            // A snapshot is taken only when more bytes are readable than in the last one.
            if (available > 0 && (seen.isEmpty() || seen.last().size() < available))
                seen << QByteArray(text->Data(), available);
            if (complete)
                break;
            // Waits up to 1 s for more than `available` bytes or for completion; either way the
            // loop reads Progress again.
            text->WaitForMore(available, 1000);
        }
    }
    const QByteArray whole(text->Data(), text->Available());
    for (const QByteArray& prefix : seen)
        EXPECT_TRUE(whole.startsWith(prefix)) << "a readable byte changed";
    if (snapshots)
        *snapshots = int(seen.size());
    return CutAtNul(whole);
}

TEST(ListDecompress, InflatingOnAWorkerGivesWhatInflatingAtOnceGives) {
    QList<QList<QByteArray>> many;
    for (int i = 0; i < 20000; ++i)
        many << Station("10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250),
                        "S" + QByteArray::number(i));
    const QByteArray big = ListText(many);
    QByteArray badTrailer = Gzip(Plain);
    badTrailer[badTrailer.size() - 3] = char(badTrailer[badTrailer.size() - 3] ^ 0xFF);
    QByteArray junk(4000, '\x55');
    junk[5] = '\0';
    const struct {
        const char* name;
        QByteArray document;
        qsizetype maxOutput;
    } cases[] = {
        {"zlib", Zlib(Plain), MaxInflatedListSize},
        {"gzip", Gzip(Plain), MaxInflatedListSize},
        {"plain", Plain, MaxInflatedListSize},
        {"short", QByteArray("short\0x", 7), MaxInflatedListSize},
        {"a broken trailer", badTrailer, MaxInflatedListSize},
        {"cut in the middle", Zlib(Plain).left(Zlib(Plain).size() / 2), MaxInflatedListSize},
        {"bytes that do not inflate", junk, MaxInflatedListSize},
        {"a NUL inside", Zlib(QByteArray("\\fieldcount\\1\\a\\x\\\0tail", 22)),
         MaxInflatedListSize},
        {"a large list", Zlib(big), MaxInflatedListSize},
        {"over the cap", Zlib(QByteArray(16 << 20, 'A')), 3 << 20},
    };
    for (const auto& c : cases) {
        int snapshots = 0;
        // The synchronous result is cut at its NUL too, because the reader side only ever sees
        // text up to the first NUL.
        EXPECT_EQ(InflateWhileReading(c.document, c.maxOutput, &snapshots),
                  CutAtNul(DecompressList(c.document, c.maxOutput)))
            << c.name;
        // A document this large should be seen by more than one snapshot before it completes.
        if (c.document.size() > 100000) {
            EXPECT_GT(snapshots, 1) << c.name << ": the text should be readable while it grows";
        }
    }
}

TEST(ListDecompress, ACancelledInflationStopsEarlyAndEndsComplete) {
    auto text = std::make_shared<TInflatingText>(Zlib(QByteArray(48 << 20, 'A')));
    TWorkerThread worker;
    worker.Post([text] { text->Run(); });
    // Returns once some text is readable, so Cancel below lands while inflation is under way.
    ASSERT_TRUE(text->WaitForMore(0, 5000));
    text->Cancel();
    // Asking for the full 48 MiB can only be met by completion, since the cancelled text never
    // reaches that size.
    ASSERT_TRUE(text->WaitForMore(qsizetype(48) << 20, 5000)); // ends without the rest
    EXPECT_TRUE(text->Complete());
    EXPECT_LT(text->Available(), qsizetype(48) << 20);
}

} // namespace
