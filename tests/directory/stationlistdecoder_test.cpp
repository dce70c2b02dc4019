// The list decoder: list texts in, station values and diagnostics out.

#include "directory/stationlistdecoder.h"

#include <gtest/gtest.h>

namespace {

const QByteArray Header =
    "\\fieldcount\\14\\ip\\hostname\\genre\\numplayers\\maxplayers\\bitrate\\avgtime\\uptime"
    "\\chatip\\url\\songtitle\\ping\\type\\bnum\\";

QByteArray Record(const QByteArray& ip, const QByteArray& name = "Name",
                  const QByteArray& chat = "", const QByteArray& type = "0",
                  const QByteArray& bnum = "") {
    return ip + "\\" + name + "\\Jazz\\3\\10\\128\\75\\1000\\" + chat +
           "\\http://home/\\Song\\42\\" + type + "\\" + bnum + "\\";
}

TEST(StationListDecoder, AddressesPortsAndStreamURLs) {
    struct {
        const char* what;
        QByteArray ip;
        const char* address;
        const char* port;
        const char* stream;
    } cases[] = {
        {"host and port", "10.0.0.1:8010", "10.0.0.1", "8010", ""},
        {"no port", "10.0.0.1", "10.0.0.1", "8000", ""},
        {"port not a number", "10.0.0.1:80a", "10.0.0.1", "8000", ""},
        {"port with blanks after", "10.0.0.1:8010 ", "10.0.0.1", "8010", ""},
        {"port too long", "h:12345678901", "h", "8000", ""},
        {"stream URL", "http://10.0.0.9:8080/live", "10.0.0.9", "8080/live",
         "http://10.0.0.9:8080/live"},
    };
    for (const auto& c : cases) {
        const TStationListChunk all = TStationListDecoder::DecodeAll(Header + Record(c.ip) + "x");
        ASSERT_EQ(all.Stations.size(), 1u) << c.what;
        const TStationInfo& s = all.Stations[0];
        EXPECT_EQ(s.Address, c.address) << c.what;
        EXPECT_EQ(s.Port, c.port) << c.what;
        EXPECT_EQ(s.QueryPort, c.port) << c.what;
        EXPECT_EQ(s.StreamURL, c.stream) << c.what;
    }
}

TEST(StationListDecoder, ValuesAndTheirLimits) {
    const QByteArray longName(300, 'n');
    const TStationListChunk all = TStationListDecoder::DecodeAll(
        Header + Record("h:1", longName, "h", "1", "") +
        "h:2\\N\\Rock\\x\\-5\\99999999999\\-7\\-1\\c\\u\\S\\-3\\300\\btn\\x");
    ASSERT_EQ(all.Stations.size(), 2u);
    const TStationInfo& a = all.Stations[0];
    EXPECT_EQ(a.Name.size(), 199);
    EXPECT_EQ(a.Genre, "Jazz");
    EXPECT_EQ(a.NumPlayers, 3);
    EXPECT_EQ(a.MaxPlayers, 10);
    EXPECT_EQ(a.Bitrate, 128);
    EXPECT_EQ(a.AvgTime, 75);
    EXPECT_EQ(a.UptimeStart, 1000);
    EXPECT_EQ(a.ChatIP, "h"); // the host itself
    EXPECT_EQ(a.HomeURL, "http://home/");
    EXPECT_EQ(a.SongTitle, "Song");
    EXPECT_EQ(a.Ping, 42);
    EXPECT_EQ(a.StreamType, 1);
    EXPECT_EQ(a.ButtonName, "1"); // no button number: the type names the button
    const TStationInfo& b = all.Stations[1];
    EXPECT_EQ(b.NumPlayers, 0);  // not a number
    EXPECT_EQ(b.MaxPlayers, -5); // kept as given
    EXPECT_EQ(b.Bitrate, 0);     // out of range
    EXPECT_EQ(b.AvgTime, 0);     // negative times count as 0
    EXPECT_EQ(b.UptimeStart, 0);
    EXPECT_EQ(b.Ping, 0);
    EXPECT_EQ(b.StreamType, 0); // out of a byte's range
    EXPECT_EQ(b.ButtonName, "btn");
    EXPECT_EQ(b.ChatIP, "c");
}

TEST(StationListDecoder, TheChatAddressIsKeptAsGiven) {
    const struct {
        QByteArray ip, chat;
        const char* expected;
    } cases[] = {
        {"h:8000", "h", "h"},
        {"h:8000", "h:8000", "h:8000"}, // the whole address keeps its port
        {"h:8000", "h:6667", "h:6667"},
        {"hh:8000", "h", "h"},
        {"h", "h", "h"},
        {"h", "hx", "hx"},
        {"http://h:8000/s", "h", "h"},
    };
    for (const auto& c : cases) {
        const TStationListChunk list =
            TStationListDecoder::DecodeAll(Header + Record(c.ip, "N", c.chat));
        ASSERT_EQ(list.Stations.size(), 1u) << c.ip.constData();
        EXPECT_EQ(list.Stations[0].ChatIP, c.expected)
            << c.ip.constData() << " " << c.chat.constData();
    }
}

TEST(StationListDecoder, DiagnosticsComeBackInsteadOfBeingPrinted) {
    struct {
        const char* what;
        QByteArray text;
        size_t stations;
        QStringList diagnostics;
    } cases[] = {
        {"empty", "", 0, {"short server list", "fieldcout 0"}},
        {"not a list", "<html>", 0, {"fieldcount expected, found ", "fieldcout 0"}},
        {"last record cut short",
         Header + Record("h:1") + "h:2\\only",
         1,
         {"GetNext got a 0 at", "eof:3"}},
    };
    for (const auto& c : cases) {
        const TStationListChunk all = TStationListDecoder::DecodeAll(c.text);
        EXPECT_TRUE(all.Done) << c.what;
        EXPECT_EQ(all.Stations.size(), c.stations) << c.what;
        for (const QString& d : c.diagnostics)
            EXPECT_TRUE(all.Diagnostics.filter(d).size() == 1)
                << c.what << ": " << all.Diagnostics.join(" | ").toStdString();
    }
}

TEST(StationListDecoder, ChunksFollowTheByteBudgetAndGiveEveryRecordOnce) {
    QByteArray text = Header;
    for (int i = 0; i < 1000; ++i)
        text += Record("10.0.0.1:" + QByteArray::number(9000 + i));
    text += "end";
    TStationListDecoder decoder(text);
    int chunks = 0;
    std::vector<TStationInfo> all;
    for (;;) {
        TStationListChunk chunk = decoder.Next(4096);
        ++chunks;
        EXPECT_LE(chunk.Stations.size(), 4096u / 60 + 2); // a record is over 60 bytes
        for (auto& s : chunk.Stations)
            all.push_back(std::move(s));
        if (chunk.Done)
            break;
    }
    EXPECT_GT(chunks, 10);
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all.front().Port, "9000");
    EXPECT_EQ(all.back().Port, "9999");
    EXPECT_TRUE(decoder.Next(4096).Done); // stays done
}

TEST(StationListDecoder, TextThatIsNotUtf8IsReadAsWindows1252) {
    const TStationListChunk all =
        TStationListDecoder::DecodeAll(Header + Record("h:1", "Caf\xe9") + "x");
    ASSERT_EQ(all.Stations.size(), 1u);
    EXPECT_EQ(all.Stations[0].Name, QString::fromUtf8("Café"));
}

} // namespace
