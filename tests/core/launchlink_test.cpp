/*
 * Checks how launch links and console commands become actions. A link is recognised by its prefix,
 * split into backtick-separated fields whose header names type, action, ip and hostname, and
 * turned either into a station to play or into a refusal. A station can also be shown back as a
 * web address, and console words map to a command kind with its tab or argument. Each test feeds
 * literal text to one parser and compares the fields it returns.
 */
#include "core/launchlink.h"

#include <gtest/gtest.h>

namespace {

// Builds a link with a four-field header and exactly one record, so each case varies only the
// values. The trailing backtick closes that record.
QString Link(const QString& type, const QString& action, const QString& ip, const QString& name) {
    return "sonavire:`fieldcount`4`type`action`ip`hostname`" + type + "`" + action + "`" + ip +
           "`" + name + "`";
}

// Only the exact lower-case prefix counts, either at the start or after one double quote. Leading
// spaces or another letter case are refused.
TEST(LaunchLink, MacroLinesMustStartWithThePrefix) {
    EXPECT_TRUE(IsLaunchMacro("sonavire:`fieldcount`"));
    EXPECT_TRUE(IsLaunchMacro("\"sonavire:`fieldcount`"));
    EXPECT_FALSE(IsLaunchMacro("  sonavire:`x"));
    EXPECT_FALSE(IsLaunchMacro("SONAVIRE:`x"));
    EXPECT_FALSE(IsLaunchMacro("show"));
}

TEST(LaunchLink, StationsFromLinks) {
    struct {
        QString ip;
        const char* address;
        const char* port;
        const char* stream;
    } cases[] = {
        {"radio.example", "radio.example", "8000", ""},
        {"radio.example:9000", "radio.example", "9000", ""},
        {"radio.example:abc", "radio.example", "8000", ""},
        {"http://10.0.0.9:8080/live", "10.0.0.9", "8080/live", "http://10.0.0.9:8080/live"},
    };
    // A host with no port, or with a port that is not a number ("abc"), falls back to 8000. A full
    // http address keeps its text as StreamURL, and everything after the host's colon, path
    // included, becomes the port. Port and QueryPort match in every case here.
    for (const auto& c : cases) {
        QStringList trace;
        const TLaunchCommand cmd = ParseLaunchCommand(Link("0", "play", c.ip, "My Station"),
                                                      [&](const QString& t) { trace << t; });
        ASSERT_TRUE(cmd.Station) << c.ip.toStdString();
        EXPECT_EQ(cmd.Action, "play");
        EXPECT_EQ(cmd.Station->Address, c.address);
        EXPECT_EQ(cmd.Station->Port, c.port);
        EXPECT_EQ(cmd.Station->QueryPort, c.port);
        EXPECT_EQ(cmd.Station->StreamURL, c.stream);
        EXPECT_EQ(cmd.Station->Name, "My Station");
        // The trace callback receives the parse steps: its first line repeats the link's header,
        // and "Went inside" shows that a record was read.
        EXPECT_TRUE(trace.first().startsWith("Launching the following `fieldcount`"));
        EXPECT_TRUE(trace.contains("Went inside"));
    }
    // The type field becomes StreamType, and the action keeps its letter case.
    const TLaunchCommand framed =
        ParseLaunchCommand(Link("1", "ShowInfo", "h:1", "x"), [](const QString&) {});
    EXPECT_EQ(framed.Station->StreamType, 1);
    EXPECT_EQ(framed.Action, "ShowInfo");
    // A header with no record, or the bare prefix, yields no station.
    EXPECT_FALSE(
        ParseLaunchCommand("sonavire:`fieldcount`4`type`action`", [](const QString&) {}).Station);
    EXPECT_FALSE(ParseLaunchCommand("sonavire:", [](const QString&) {}).Station);
}

TEST(LaunchLink, OnlyNetworkAddressesArePlayed) {
    struct {
        const char* ip;
        int type;
        bool played;
    } const cases[] = {
        {"radio.example:8000", 0, true},
        {"10.0.0.1", 1, true},
        {"https://radio.example/live", 0, true},
        {"mms://radio.example/live", 3, true},
        {"rtmp://radio.example/live", 2, true},
        {"rtsp://radio.example/live", 3, true},
        {"mms://radio.example/live", 0, false}, // mpv's kind: http(s) only
        {"rtsp://radio.example/live", 1, false},
        {"file:///etc/passwd", 3, false},
        {"data:audio/mp3;base64,AAAA", 3, false},
        {"av:lavfi:sine", 0, false},
        {"lavfi:sine", 0, false},
        {"file:/etc/passwd", 0, false},
        {"av://lavfi:sine", 2, false},
        {"lavfi://sine", 3, false},
        {"/etc/passwd", 0, false},
        {"../x.pls", 0, false},
        {"-x:8000", 0, false},
        {"a b:8000", 0, false},
        {"h\nFile2=x:8000", 0, false},
        {"h:0", 0, false},
        {"h:65536", 0, false},
        {"http://:80/x", 0, false},
    };
    // A station and a refusal exclude each other: a link is played exactly when Refused is empty.
    // Non-http schemes pass only with types 2 or 3 here. Local files, data and lavfi forms, plain
    // paths, a leading dash, spaces, an embedded newline, ports 0 and 65536 and an empty host are
    // all refused.
    for (const auto& c : cases) {
        const TLaunchCommand cmd = ParseLaunchCommand(
            Link(QString::number(c.type), "play", c.ip, "x"), [](const QString&) {});
        EXPECT_EQ(bool(cmd.Station), c.played) << c.ip;
        EXPECT_EQ(cmd.Refused.isEmpty(), c.played) << c.ip;
    }
    // The percent-encoded form, as a browser hands it over.
    const TLaunchCommand encoded =
        ParseLaunchCommand("sonavire:%60fieldcount%604%60type%60action%60ip%60hostname%600%60play%"
                           "60h%3A9000%60A%20B%60",
                           [](const QString&) {});
    ASSERT_TRUE(encoded.Station);
    EXPECT_EQ(encoded.Station->Port, "9000");
    EXPECT_EQ(encoded.Station->Name, "A B");
}

TEST(LaunchLink, WebAddressOfAStation) {
    TStationInfo plain;
    plain.Address = "h";
    plain.Port = "8000";
    // Without a StreamURL the address is host and port joined by a colon.
    EXPECT_EQ(StationWebAddress(plain), "h:8000");
    TStationInfo media;
    media.Address = "h";
    media.Port = "80/x";
    media.StreamType = 3;
    media.StreamURL = "mms://h/x";
    // A type-3 station with a StreamURL shows neither the port number nor a scheme.
    EXPECT_EQ(StationWebAddress(media), "h/x");
}

TEST(ConsoleCommands, WordsAndCounts) {
    using K = TConsoleCommand::TKind;
    struct {
        QStringList words;
        K kind;
        const char* tab;
        const char* argument;
    } cases[] = {
        {{"toggle", "forums"}, K::ToggleTab, "Forums", ""},
        {{"Show", "News"}, K::ShowTab, "News", ""},
        {{"HIDE", "news"}, K::HideTab, "News", ""},
        {{"Show", "Update"}, K::ShowUpdate, "", ""},
        {{"ActiveTab", "Search"}, K::ActiveTab, "Search", ""},
        {{"toggle", "RightClick"}, K::ToggleRightClick, "", ""},
        {{"toggle", "Player"}, K::TogglePlayer, "", ""},
        {{"top", "Player", "120"}, K::TopPlayer, "", "120"},
        {{"link", "search", "http://127.0.0.1/"}, K::LinkSearch, "", "http://127.0.0.1/"},
        {{"JoinChat", "#Rock"}, K::JoinChat, "", "#Rock"},
        {{"toggle", "News", "extra"}, K::None, "", ""},
        {{"toggle"}, K::None, "", ""},
        {{""}, K::None, "", ""},
        {{"ActiveTab", "News"}, K::None, "", ""},
    };
    // Words match regardless of case, and the tab comes back in its own casing. An extra word, a
    // missing word, an empty word or a tab that ActiveTab does not take ("News" here) all give
    // None with empty fields.
    for (const auto& c : cases) {
        const TConsoleCommand cmd = ParseConsoleCommand(c.words);
        EXPECT_EQ(cmd.Kind, c.kind) << c.words.join(' ').toStdString();
        EXPECT_EQ(cmd.Tab, c.tab) << c.words.join(' ').toStdString();
        EXPECT_EQ(cmd.Argument, c.argument) << c.words.join(' ').toStdString();
    }
}

} // namespace
