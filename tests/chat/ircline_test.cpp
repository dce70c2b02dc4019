// The IRC wire format: raw lines in, prefix, command and parameters out; received bytes
// split into lines by the line-end rule.

#include "chat/ircline.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(IrcLine, RawLinesParseIntoPrefixCommandAndParameters) {
    const struct {
        QByteArray wire;
        QString prefixNick, prefixAddress, command, rest;
        QStringList params; // slots 2.. that are filled
    } cases[] = {
        {":nick!user@host PRIVMSG #chan :hello there",
         "nick",
         "user@host",
         "PRIVMSG",
         "#chan :hello there",
         {"#chan", "hello there"}},
        {"PING :abc", "", "", "PING", ":abc", {"abc"}},
        {":irc.test.local 001 bob :Welcome to IRC",
         "",
         "irc.test.local",
         "001",
         "bob :Welcome to IRC",
         {"bob", "Welcome to IRC"}},
        {":s 353 me = #c :@ann +bob carl",
         "",
         "s",
         "353",
         "me = #c :@ann +bob carl",
         {"me", "=", "#c", "@ann +bob carl"}},
        {"NOBLANK", "", "", "", "NOBLANK", {}},              // no command word
        {":prefixonly", "", "prefixonly", "", "", {}},       // a prefix without a command
        {"CMD a  b", "", "", "CMD", "a  b", {"a", "", "b"}}, // two blanks: an empty one
        {"CMD :", "", "", "CMD", ":", {""}},                 // empty trailing parameter
        {":n!u@h NICK :new", "n", "u@h", "NICK", ":new", {"new"}},
        {":a!b!c@d X y", "a", "b!c@d", "X", "y", {"y"}}, // first "!" splits
    };
    // Each line parsed into a new line, and into one line used again after a line that filled
    // every slot (as the engine parses every received line).
    TIrcLine reused;
    const QByteArray full = ":p!u@h C 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    for (const auto& c : cases) {
        ParseIrcLine(full, reused);
        ASSERT_EQ(reused.Slot(TIrcLine::SlotCount - 1).toString(), "13 14 15");
        ParseIrcLine(c.wire, reused);
        const TIrcLine fresh = ParseIrcLine(c.wire);
        for (const TIrcLine* line : {&fresh, static_cast<const TIrcLine*>(&reused)}) {
            const std::string what = c.wire.toStdString() + (line == &fresh ? "" : " (reused)");
            EXPECT_EQ(line->PrefixNick.toString(), c.prefixNick) << what;
            EXPECT_EQ(line->PrefixAddress.toString(), c.prefixAddress) << what;
            EXPECT_EQ(line->Command.toString(), c.command) << what;
            EXPECT_EQ(line->Slot(0).toString(),
                      c.wire.startsWith(':') ? c.wire.mid(1).split(' ')[0] : "")
                << what;
            EXPECT_EQ(line->Slot(1).toString(), c.command) << what;
            EXPECT_EQ(line->Rest.toString(), c.rest) << what;
            for (int i = 0; i < TIrcLine::SlotCount - 2; ++i)
                EXPECT_EQ(line->Slot(i + 2).toString(), c.params.value(i))
                    << what << " slot " << i + 2;
        }
    }
}

TEST(IrcLine, BadLinesStayBounded) {
    // More parameters than slots: the thirteenth slot keeps the rest as it stands.
    QByteArray many = "CMD";
    for (int i = 1; i <= 20; ++i)
        many += " p" + QByteArray::number(i);
    const TIrcLine line = ParseIrcLine(many);
    EXPECT_EQ(line.Slot(2).toString(), "p1");
    EXPECT_EQ(line.Slot(13).toString(), "p12");
    EXPECT_EQ(line.Slot(14).toString(), "p13 p14 p15 p16 p17 p18 p19 p20");

    // Each part is cut at 512 bytes.
    const TIrcLine longLine = ParseIrcLine("PRIVMSG #c :" + QByteArray(5000, 'x'));
    EXPECT_EQ(longLine.Slot(3).size(), 512);
    EXPECT_EQ(longLine.Rest.size(), 512);

    // NUL and bare CR inside a line are only characters.
    const TIrcLine odd = ParseIrcLine(QByteArray("PRIVMSG #c :a\0b\rc", 17));
    EXPECT_EQ(odd.Slot(3).size(), 5);

    // Text that is not UTF-8 is read as Windows-1252.
    EXPECT_EQ(ParseIrcLine("PRIVMSG #c :caf\xe9").Slot(3).toString(), QString::fromUtf8("café"));
    EXPECT_EQ(ParseIrcLine("PRIVMSG #c :caf\xc3\xa9").Slot(3).toString(),
              QString::fromUtf8("café"));
}

TEST(IrcLineSplitter, TheLineEndRule) {
    const struct {
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
        qsizetype left;
    } cases[] = {
        {{"a\r\nb\n"}, {"a", "b"}, 0},
        {{"a\rb\n"}, {"a", "b"}, 0}, // a CR before the LF (not right before it) ends a line
        {{"a\r"}, {}, 2},            // no LF: no line yet
        {{"PI", "NG :x\r", "\n"}, {"PING :x"}, 0}, // split across deliveries
        {{"a\n\n\r\nb\n"}, {"a", "b"}, 0},         // empty lines are skipped
    };
    for (const auto& c : cases) {
        TIrcLineSplitter s;
        QList<QByteArray> got;
        for (const QByteArray& chunk : c.chunks) {
            s.Feed(chunk);
            while (auto line = s.Next())
                got << *line;
        }
        EXPECT_EQ(got, c.lines) << c.chunks.join('|').toStdString();
        EXPECT_EQ(s.Buffered(), c.left) << c.chunks.join('|').toStdString();
    }
}

TEST(IrcLineSplitter, AnEndlessLineIsDroppedAndTheConnectionGoesOn) {
    TIrcLineSplitter s;
    for (int i = 0; i < 100; ++i) {
        s.Feed(QByteArray(4096, 'x'));
        EXPECT_FALSE(s.Next());
        EXPECT_LE(s.Buffered(), TIrcLineSplitter::MaxLineBytes + 4096);
    }
    s.Feed("tail of the long line\nPING :ok\n");
    EXPECT_EQ(s.Next(), QByteArray("PING :ok"));
    EXPECT_FALSE(s.Next());
}

} // namespace
