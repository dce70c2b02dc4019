/*
 * Tests the built-in player's stream pieces. ExamineStreamHeader turns the server's reply lines
 * into a verdict and a wave format. TFramedStreamReader takes raw bytes and hands back whole
 * frames of audio plus titles. TPlayerDisplay and FormatPlayerTime build the display text. Each
 * Frame adds eight bytes of header to its payload, as the buffering counts show.
 */
#include "framedaudio.h"
#include "player/framedstream.h"
#include "player/playerdisplay.h"

#include <gtest/gtest.h>

namespace {

// Wraps n bytes of one fill character as a single audio frame.
QByteArray Audio(int n, char fill = 'a') {
    return Frame(QByteArray(n, fill));
}

TEST(StreamHeader, Verdicts) {
    // The wave format travels base64-encoded between tabs inside icy-genre; a genre without tabs
    // means another kind of server, and an empty format field means no header info.
    const QString format =
        "icy-genre:\t" + QString::fromLatin1(PcmWaveFormat(11025, 1, 16).toBase64()) + "\tJazz";
    struct {
        const char* name;
        QStringList lines;
        TStreamHeader::TVerdict verdict;
        QString message;
    } cases[] = {
        {"framed", {"ICY 200 OK", "icy-name:Demo", format}, TStreamHeader::TVerdict::Play, ""},
        {"http status", {"HTTP/1.0 200 OK", format}, TStreamHeader::TVerdict::Play, ""},
        {"status 400 is accepted", {"HTTP/1.0 400 Odd", format}, TStreamHeader::TVerdict::Play, ""},
        {"not broadcasting",
         {"ICY 401 Service Unavailable", format},
         TStreamHeader::TVerdict::ServerError,
         "This server is not currently broadcasting\r\n401 Service Unavailable"},
        {"server error",
         {"HTTP/1.1 503 Busy", format},
         TStreamHeader::TVerdict::ServerError,
         "503 Busy"},
        {"an MP3 station",
         {"ICY 200 OK", "icy-genre:Rock"},
         TStreamHeader::TVerdict::NotWindowsAudio,
         "Not a Windows Audio Server"},
        {"no format",
         {"ICY 200 OK", "icy-genre:\t\tRock"},
         TStreamHeader::TVerdict::NoHeaderInfo,
         "No header info"},
        {"no genre at all",
         {"ICY 200 OK"},
         TStreamHeader::TVerdict::NotWindowsAudio,
         "Not a Windows Audio Server"},
    };
    for (const auto& c : cases) {
        const TStreamHeader h = ExamineStreamHeader(c.lines);
        EXPECT_EQ(h.Verdict, c.verdict) << c.name;
        EXPECT_EQ(h.Message, c.message) << c.name;
    }
    const TStreamHeader ok = ExamineStreamHeader({"ICY 200 OK", "icy-name:Demo", format});
    EXPECT_EQ(ok.StationName, "Demo");
    EXPECT_TRUE(ok.Format.IsPcm());
    // ByteRate is derived: 11025 samples a second, one channel and two bytes a sample give 22050.
    EXPECT_EQ(ok.Format.SampleRate, 11025u);
    EXPECT_EQ(ok.Format.ByteRate, 22050u);
    EXPECT_EQ(ok.Format.Channels, 1);
}

// Nothing plays until more than 32768 bytes are buffered; the first feed counts 16000 + 8 = 16008.
TEST(FramedStreamReader, BuffersThenPlaysWholeFrames) {
    TFramedStreamReader r(32768);
    auto pass = r.Feed(Audio(16000));
    ASSERT_TRUE(pass.BufferingText);
    EXPECT_EQ(*pass.BufferingText, "Buffering 16008 of 32768...");
    pass = r.Feed(Audio(16000));
    EXPECT_TRUE(pass.BufferingText); // 32016 is not more than 32768
    // Worked: 32016 + 1008 + 300 = 33324 passes the limit. The payloads 16000 + 16000 + 1000 =
    // 33000 come out without headers, and the 300 bytes of the cut 508-byte frame stay buffered.
    pass = r.Feed(Audio(1000) + Audio(500).left(300));
    EXPECT_TRUE(pass.StartedPlaying);
    EXPECT_EQ(pass.Audio.size(), 33000); // three whole frames; the cut one waits
    // The remaining 208 bytes complete that frame, so its 500-byte payload comes out.
    pass = r.Feed(Audio(500).mid(300));
    EXPECT_EQ(pass.Audio.size(), 500);
}

TEST(FramedStreamReader, ResyncsAndReadsInformationRecords) {
    // A limit of 0 plays each frame as soon as it is whole.
    TFramedStreamReader r(0);
    // Joining mid-frame: the bytes before the first frame magic are dropped.
    auto pass = r.Feed(QByteArray("garbage before the frame") + InfoRecord("Artist - Song", 10) +
                       Audio(100));
    ASSERT_TRUE(pass.Title);
    EXPECT_EQ(*pass.Title, "Artist - Song");
    EXPECT_EQ(pass.TitleDelay.value_or(0), 10u);
    EXPECT_EQ(pass.Audio.size(), 100);
    // A frame with a wrong magic empties the buffer and drops this pass's audio.
    pass = r.Feed(Audio(50) + QByteArray("XXXXXXXXXXXX") + Audio(70));
    EXPECT_TRUE(pass.Audio.isEmpty());
    EXPECT_EQ(r.Buffered(), 0);
    // Noise before the next magic is skipped, so the stream recovers.
    pass = r.Feed(QByteArray("noise") + Audio(60));
    EXPECT_EQ(pass.Audio.size(), 60);
    // A length no frame has is damaged data, not something to wait for.
    QByteArray huge = Frame("x");
    huge[4] = char(0xFF);
    huge[7] = char(0x7F);
    pass = r.Feed(huge + Audio(10));
    EXPECT_TRUE(pass.Audio.isEmpty());
    EXPECT_EQ(r.Buffered(), 0);
    EXPECT_FALSE(r.Feed(QByteArray(100, 'z')).Title); // no magic anywhere: all dropped
}

TEST(PlayerDisplay, TimesAndLines) {
    struct {
        int seconds;
        const char* text;
    } times[] = {{0, " 0:00"},   {65, " 1:05"},  {3725, " 2:05"}, {3600, " 0:00"},
                 {-65, "-1:05"}, {-10, "-0:10"}, {600, "10:00"},  {-600, "-10:00"}};
    // Times wrap at each hour: 3725 s is 125 s, shown as " 2:05", and 3600 s shows as " 0:00".
    // Minutes are padded to two places, and a minus sign takes the place of the pad.
    for (auto t : times)
        EXPECT_EQ(FormatPlayerTime(t.seconds), t.text) << t.seconds;

    TPlayerDisplay d;
    // An empty station line shows a placeholder name and still counts as a change.
    EXPECT_TRUE(d.SetStationLine(""));
    EXPECT_EQ(d.Text(), "SERVER NAME: [NONE]\rSONG: ");
    d.SetStationLine("Demo FM");
    EXPECT_TRUE(d.SetSongLine("Artist - Song"));
    EXPECT_EQ(d.Text(), "Demo FM\rSONG: Artist - Song");
    // Setting the same song again reports no change, so callers can skip a redraw.
    EXPECT_FALSE(d.SetSongLine("Artist - Song"));
    d.ShowBuffering(40, "more");
    EXPECT_EQ(d.Text(), "Demo FM\rSONG: [BUFFERING 40%] more");
    EXPECT_TRUE(d.SetSongLine("Artist - Song")); // the redraw flag forces it
    // Each call advances a four-step dot cycle, so the fifth call is back to three spaces.
    for (const char* dots : {"   ", ".  ", ".. ", "...", "   "}) {
        d.ShowConnecting();
        EXPECT_EQ(d.Text(), QString("Demo FM\rSONG: CONNECTING") + dots);
    }
    d.SetSongLine("");
    EXPECT_FALSE(d.BuyCDEnabled());
}

} // namespace
