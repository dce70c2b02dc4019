/*
 * Checks the delimited server-list reader. A text starts with a delimiter, "fieldcount", the count
 * and that many field names; values then follow in records of that many. Records are read with
 * Next, and fields by index with Value or by name with GetValue, while the reader notes what it
 * met in Diagnostics. The reader can also be built over text that is still growing: it sets
 * Waiting while a record is incomplete, and Extend tells it how much is present and whether that
 * is the end.
 */
#include "core/ServerListParser.h"

#include <gtest/gtest.h>

namespace {

// What one read produced: each record's fields as bytes, the header's field count and the
// diagnostics.
struct Parsed {
    QList<QList<QByteArray>> records;
    int fieldCount = 0;
    QStringList log;
};

// Reads the whole text at once. Values are copied with toByteArray so the records outlive the
// parser.
Parsed Parse(QByteArray text, char delimiter = '\\') {
    Parsed p;
    TServerListParser parser(text, delimiter);
    p.fieldCount = parser.FieldCount;
    while (parser.Next()) {
        QList<QByteArray> r;
        for (int i = 0; i < parser.FieldCount; ++i)
            r << parser.Value(i).toByteArray();
        p.records << r;
    }
    p.log = parser.Diagnostics;
    return p;
}

// The same text read while it grows by `piece` bytes at a time, as a list inflating on another
// thread is read: records are taken only once they are all there.
Parsed ParseInPieces(const QByteArray& text, qsizetype piece) {
    Parsed p;
    // At most one piece is visible at first. The flag says whether that is the whole text, so a
    // text no longer than one piece is complete from the start.
    qsizetype shown = qMin(piece, text.size());
    TServerListParser parser(text.constData(), shown, shown == text.size(), '\\');
    for (;;) {
        if (parser.Next()) {
            QList<QByteArray> r;
            for (int i = 0; i < parser.FieldCount; ++i)
                r << parser.Value(i).toByteArray();
            p.records << r;
            continue;
        }
        // Next failing without Waiting means the text ended or was bad, so reading stops;
        // otherwise one more piece is shown. Field count and diagnostics are read after the loop,
        // since the header itself may arrive in pieces.
        if (!parser.Waiting)
            break;
        shown = qMin(shown + piece, text.size());
        parser.Extend(shown, shown == text.size());
    }
    p.fieldCount = parser.FieldCount;
    p.log = parser.Diagnostics;
    return p;
}

TEST(ServerListParser, ReadsHeaderAndRecords) {
    const Parsed p = Parse("\\fieldcount\\2\\hostname\\genre\\Station A\\Rock\\Station B\\Jazz\\");
    EXPECT_EQ(p.fieldCount, 2);
    EXPECT_EQ(p.records, (QList<QList<QByteArray>>{{"Station A", "Rock"}, {"Station B", "Jazz"}}));
    // The reader meets the terminating 0 at offset 59, which is the text's length.
    EXPECT_EQ(p.log, (QStringList{"GetNext got a 0 at 59", "eof:1"}));
}

TEST(ServerListParser, BadTextsGiveNoRecords) {
    struct {
        const char* name;
        QByteArray text;
        QStringList log;
    } cases[] = {
        {"empty", "", {"short server list", "fieldcout 0"}},
        {"one byte", "\\", {"short server list", "fieldcout 0"}},
        {"no leading delimiter",
         "fieldcount\\1\\a\\x\\",
         {"fieldcount expected, found 1", "fieldcout 0"}},
        {"capitals",
         "\\FIELDCOUNT\\1\\a\\x\\",
         {"fieldcount expected, found FIELDCOUNT", "fieldcout 0"}},
        {"negative count", "\\fieldcount\\-3\\a\\b\\", {"negative fieldcount -3", "fieldcout 0"}},
        {"huge count",
         "\\fieldcount\\2147483647\\a\\b\\",
         {"GetNext got a 0 at 27", "fieldcout 0"}},
        {"over int", "\\fieldcount\\2147483648\\a\\", {"fieldcout 0"}},
        {"garbage count", "\\fieldcount\\x\\a\\", {"fieldcout 0"}},
        {"random bytes",
         QByteArray("\x8f\x01\\\xff\\\\", 6),
         {"fieldcount expected, found " + QString(QChar(0xff)), "fieldcout 0"}},
    };
    // Every bad text leaves FieldCount at 0 and ends with "fieldcout 0". A count past the int
    // range, or one that is not a number, adds no message of its own. A count of 2147483647 runs
    // out of text while reading names, at offset 27, the text's length.
    for (const auto& c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_TRUE(p.records.isEmpty()) << c.name;
        EXPECT_EQ(p.fieldCount, 0) << c.name;
        EXPECT_EQ(p.log, c.log) << c.name;
    }
}

// GetValue ignores case and takes the first field with that name, so the second "hostname" column
// is unreachable by name. An unknown name gives an empty value.
TEST(ServerListParser, ValuesByNameIgnoreCaseAndTheFirstMatchWins) {
    QByteArray text = "\\fieldcount\\3\\hostname\\Genre\\hostname\\first\\Rock\\second\\";
    TServerListParser parser(text);
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.GetValue("HOSTNAME"), "first");
    EXPECT_EQ(parser.GetValue("genre"), "Rock");
    EXPECT_EQ(parser.GetValue("missing"), "");
    EXPECT_FALSE(parser.Next());
}

TEST(ServerListParser, ShortRecordsEmptyValuesAndTheEndOfText) {
    // Two full records and a lone value: two records.
    EXPECT_EQ(Parse("\\fieldcount\\2\\a\\b\\1\\2\\3\\4\\5").records.size(), 2);
    // No final delimiter: the last record still counts.
    EXPECT_EQ(Parse("\\fieldcount\\2\\a\\b\\1\\2").records, (QList<QList<QByteArray>>{{"1", "2"}}));
    // Two delimiters in a row give an empty value.
    EXPECT_EQ(Parse("\\fieldcount\\2\\a\\b\\\\2\\").records, (QList<QList<QByteArray>>{{"", "2"}}));
    // The text ends at its first NUL byte.
    EXPECT_EQ(Parse(QByteArray("\\fieldcount\\1\\a\\x\\y\0\\z\\", 24)).records,
              (QList<QList<QByteArray>>{{"x"}, {"y"}}));
}

// Any delimiter character works; the launch link's backtick form parses into the same layout.
TEST(ServerListParser, ALaunchLinkParsesIntoOneRecord) {
    const Parsed p =
        Parse("`fieldcount`4`type`action`ip`hostname`0`play`10.0.0.1:8000`My Station`", '`');
    EXPECT_EQ(p.records, (QList<QList<QByteArray>>{{"0", "play", "10.0.0.1:8000", "My Station"}}));
}

TEST(ServerListParser, HugeValuesAreReadInPlace) {
    // A 4 MiB value (4 << 20 bytes) followed by a second record: the value must come back whole,
    // and reading must go on after it.
    const QByteArray big(4 << 20, 'v');
    const Parsed p = Parse("\\fieldcount\\1\\songtitle\\" + big + "\\small\\");
    ASSERT_EQ(p.records.size(), 2);
    EXPECT_EQ(p.records[0][0].size(), big.size());
}

} // namespace

namespace {

// Every text read whole and read while it grows gives the same records and the same
// diagnostics, wherever the pieces end: inside the header, a value, or at a delimiter.
TEST(ServerListParser, ATextReadWhileItGrowsGivesWhatTheWholeTextGives) {
    // Repeats the edge texts above. It adds one whose three-field record has only two values
    // before a NUL, and a 70000-byte value longer than the largest piece.
    const QByteArray texts[] = {
        "\\fieldcount\\2\\hostname\\genre\\Station A\\Rock\\Station B\\Jazz\\",
        "",
        "\\",
        "fieldcount\\1\\a\\x\\",
        "\\fieldcount\\-3\\a\\b\\",
        "\\fieldcount\\2147483647\\a\\b\\",
        "\\fieldcount\\x\\a\\",
        "\\fieldcount\\2\\a\\b\\1\\2\\3\\4\\5",
        "\\fieldcount\\2\\a\\b\\1\\2",
        "\\fieldcount\\2\\a\\b\\\\2\\",
        QByteArray("\\fieldcount\\1\\a\\x\\y\0\\z\\", 24),
        QByteArray("\\fieldcount\\3\\a\\b\\c\\1\\2\0", 25),
        "\\fieldcount\\1\\songtitle\\" + QByteArray(70000, 'v') + "\\small\\",
    };
    for (const QByteArray& text : texts)
        for (qsizetype piece : {1, 2, 3, 7, 64, 4096}) {
            const Parsed whole = Parse(text);
            const Parsed grown = ParseInPieces(text, piece);
            const std::string name =
                text.left(40).toStdString() + " in pieces of " + std::to_string(piece);
            EXPECT_EQ(grown.fieldCount, whole.fieldCount) << name;
            EXPECT_EQ(grown.records, whole.records) << name;
            EXPECT_EQ(grown.log, whole.log) << name;
        }
}

TEST(ServerListParser, ARecordNotAllThereWaitsAndIsReadOnceComplete) {
    const QByteArray text = "\\fieldcount\\2\\a\\b\\one\\two\\three\\four\\";
    // Adding 2 to the index of "four" puts the visible end in the middle of that value. The first
    // record is complete; the second is not.
    const qsizetype midSecond = text.indexOf("four") + 2;
    TServerListParser parser(text.constData(), midSecond, false, '\\');
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.Value(1), "two");
    // The second record lacks its closing delimiter, so Next fails with Waiting set rather than
    // treating this as the end.
    EXPECT_FALSE(parser.Next());
    EXPECT_TRUE(parser.Waiting);
    EXPECT_FALSE(parser.Next()); // asking again before more came changes nothing
    EXPECT_TRUE(parser.Waiting);
    // Extending to the full size without the end flag makes the second record readable. Waiting
    // stays set afterwards, because more text may still come.
    parser.Extend(text.size(), false);
    ASSERT_TRUE(parser.Next()); // the record's closing delimiter is there now
    EXPECT_EQ(parser.Value(0), "three");
    EXPECT_EQ(parser.Value(1), "four");
    EXPECT_FALSE(parser.Next());
    EXPECT_TRUE(parser.Waiting);
    // Only the end flag lets the reader finish and clear Waiting.
    parser.Extend(text.size(), true);
    EXPECT_FALSE(parser.Next());
    EXPECT_FALSE(parser.Waiting);
    EXPECT_TRUE(parser.Diagnostics.isEmpty() ||
                parser.Diagnostics.last().startsWith("eof")); // the end as for a whole text
}

} // namespace
