/*
 * Checks reading and writing of pls, m3u, xspf and radio-browser JSON playlists. ReadPlaylist
 * reports whether the data was readable, the entries it kept and one problem line per thing it
 * left out. WritePlaylist and PlaylistFormatOf close the round trip. Only http and https addresses
 * are kept in these cases.
 */
#include "core/playlist.h"

#include <gtest/gtest.h>

namespace {

// Entry URLs in order, so a case can compare them as one list.
QStringList Urls(const TPlaylistRead& r) {
    QStringList urls;
    for (const TPlaylistEntry& e : r.Entries)
        urls << e.Url;
    return urls;
}

TEST(Playlist, ReadsEachFormatAndSaysWhatItLeftOut) {
    struct Case {
        const char* Name;
        TPlaylistFormat Format;
        QByteArray Data;
        QStringList Urls;
        int Problems;
    };
    const Case cases[] = {
        {"pls",
         TPlaylistFormat::Pls,
         "[playlist]\r\nFile1=http://127.0.0.1:8000/\r\nTitle1=One\r\nFile2=file:///etc/passwd\r\n"
         "File3=stream.mp3\r\nFile4=rtsp://127.0.0.1/x\r\nFileX=http://127.0.0.1:1/\r\n"
         "File5=https://127.0.0.1:8443/live\r\nNumberOfEntries=5\r\n",
         {"http://127.0.0.1:8000/", "https://127.0.0.1:8443/live"},
         3},
        {"m3u",
         TPlaylistFormat::M3u,
         "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:8000/a\n../relative.mp3\n"
         "C:\\music\\x.mp3\n#comment\nhttp://127.0.0.1:8001\n",
         {"http://127.0.0.1:8000/a", "http://127.0.0.1:8001"},
         2},
        {"xspf",
         TPlaylistFormat::Xspf,
         "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
         "<trackList><track><location>http://127.0.0.1:9/s</location><title>A &amp; B</title>"
         "</track><track><location>file:///tmp/x.ogg</location></track></trackList></playlist>",
         {"http://127.0.0.1:9/s"},
         1},
        {"cut xspf",
         TPlaylistFormat::Xspf,
         "<?xml version=\"1.0\"?><playlist><trackList><track><location>http://127.0.0.1:9/s"
         "</location></track><track><loc",
         {"http://127.0.0.1:9/s"},
         1},
        {"radio-browser",
         TPlaylistFormat::RadioBrowserJson,
         R"([{"name":"Jazz","url_resolved":"http://127.0.0.1:8100/jazz","tags":"jazz","bitrate":128},
             {"name":"","url":"http://127.0.0.1:8101/"},{"name":"Local","url":"file:///x"}, 7])",
         {"http://127.0.0.1:8100/jazz"},
         3},
    };
    // Each left-out entry costs one problem line. pls drops File2, File3 and File4, while FileX,
    // which has no number, is neither kept nor counted. m3u drops the relative and drive paths,
    // and xspf drops the file track. The cut xspf keeps its complete track with one problem. The
    // JSON list drops the nameless station, the file address and the bare number.
    for (const Case& c : cases) {
        const TPlaylistRead r = ReadPlaylist(c.Data, c.Format);
        EXPECT_TRUE(r.Readable) << c.Name;
        EXPECT_EQ(Urls(r), c.Urls) << c.Name;
        EXPECT_EQ(r.Problems.size(), c.Problems)
            << c.Name << ": " << r.Problems.join(" | ").toStdString();
    }
    const TPlaylistRead pls = ReadPlaylist(cases[0].Data, TPlaylistFormat::Pls);
    // The title comes from the matching TitleN line, and problem lines name the pls key and the
    // reason.
    EXPECT_EQ(pls.Entries[0].Title, "One");
    EXPECT_TRUE(pls.Problems.join('\n').contains("File2: a local file, not played"));
    EXPECT_TRUE(pls.Problems.join('\n').contains("File3: a relative address, not played"));
    EXPECT_TRUE(pls.Problems.join('\n').contains("File4: not an http(s) stream (rtsp)"));
    // XML entities in titles are decoded.
    EXPECT_EQ(ReadPlaylist(cases[2].Data, TPlaylistFormat::Xspf).Entries[0].Title, "A & B");
}

TEST(Playlist, BadFilesAreNotRead) {
    struct Case {
        const char* Name;
        TPlaylistFormat Format;
        QByteArray Data;
    };
    const Case cases[] = {
        {"huge", TPlaylistFormat::M3u, QByteArray(MaxPlaylistBytes + 1, 'h')},
        {"binary", TPlaylistFormat::M3u, QByteArray("http://127.0.0.1/\0\x01\x02", 20)},
        {"words", TPlaylistFormat::Pls, "just some words"},
        {"not xspf", TPlaylistFormat::Xspf, "<html><body>hello</body></html>"},
        {"not json", TPlaylistFormat::RadioBrowserJson, "[{"},
        {"json object", TPlaylistFormat::RadioBrowserJson, "{\"a\": 1}"},
    };
    // Each input is unreadable with no entries and at least one problem line. The inputs are: one
    // byte over MaxPlaylistBytes, data with NUL and control bytes, words with no playlist form, an
    // XML root that is not a playlist, and JSON that is broken or is not an array.
    for (const Case& c : cases) {
        const TPlaylistRead r = ReadPlaylist(c.Data, c.Format);
        EXPECT_FALSE(r.Readable) << c.Name;
        EXPECT_TRUE(r.Entries.empty()) << c.Name;
        EXPECT_FALSE(r.Problems.isEmpty()) << c.Name;
    }
    // Windows-1252 text is read, and said so.
    const TPlaylistRead latin =
        ReadPlaylist("#EXTINF:-1,Caf\xe9 Radio\nhttp://127.0.0.1:8000/\n", TPlaylistFormat::M3u);
    ASSERT_EQ(latin.Entries.size(), 1u);
    // Byte 0xe9 is not valid UTF-8, so the line is read as Windows-1252 and a problem line says
    // so.
    EXPECT_EQ(latin.Entries[0].Title, QString::fromUtf8("Café Radio"));
    EXPECT_TRUE(latin.Problems.join('\n').contains("Windows-1252"));
    // Past the entry limit the rest is left out with one line.
    QByteArray many;
    // Ports start at 1000, so every address is valid. The five entries past the limit cost one
    // problem line, not five.
    for (int i = 0; i < MaxPlaylistEntries + 5; ++i)
        many += "http://127.0.0.1:" + QByteArray::number(1000 + i % 60000) + "/\n";
    const TPlaylistRead capped = ReadPlaylist(many, TPlaylistFormat::M3u);
    EXPECT_EQ(int(capped.Entries.size()), MaxPlaylistEntries);
    EXPECT_EQ(capped.Problems.size(), 1);
}

TEST(Playlist, WrittenPlaylistsReadBack) {
    std::vector<TPlaylistEntry> entries(2);
    entries[0].Url = "http://127.0.0.1:8000/";
    entries[0].Title = "Rock & <Roll>";
    entries[1].Url = "http://127.0.0.1:8001/live?x=1&y=2";
    entries[1].Title = "Two\r\nLines";
    for (TPlaylistFormat f : {TPlaylistFormat::Pls, TPlaylistFormat::M3u, TPlaylistFormat::Xspf}) {
        // Each written format is recognised from its content alone, with an empty file name, and
        // then read back.
        const QByteArray written = WritePlaylist(entries, f);
        EXPECT_EQ(PlaylistFormatOf("", written), f);
        const TPlaylistRead back = ReadPlaylist(written, f);
        ASSERT_EQ(back.Entries.size(), 2u) << written.toStdString();
        // The "&" and angle brackets survive escaping, the URL with "&" is kept exactly, and the
        // CR LF title keeps at least its first line.
        EXPECT_EQ(back.Entries[0].Title, "Rock & <Roll>");
        EXPECT_EQ(back.Entries[1].Url, entries[1].Url);
        EXPECT_TRUE(back.Entries[1].Title.startsWith("Two")); // one line in .pls and .m3u
        EXPECT_TRUE(back.Problems.isEmpty());
    }
    // A known extension decides the format regardless of case. An unknown extension with plain
    // text gives no format.
    EXPECT_EQ(PlaylistFormatOf("x.M3U8", ""), TPlaylistFormat::M3u);
    EXPECT_EQ(PlaylistFormatOf("x.txt", "hello"), std::nullopt);
}

} // namespace
