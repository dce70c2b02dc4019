#include "core/error.h"
#include "core/stationinfo.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("registry.ini")};
    void plain(const QString& name, const QString& value) {
        reg.WriteString(RegKeys::Product, name, value);
    }
    void dialog(const QString& name, const QString& value) {
        reg.WriteString(RegKeys::Config, name, value);
    }
};

TEST_F(SettingsStoreTest, AFirstStartGivesTheDefaultsAndAFreshInstallationCode) {
    TSettingsStore s(reg);
    EXPECT_EQ(s.Values, TDialogValues{});
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{4}(-[A-Za-z0-9]{4}){3}$").match(s.Code).hasMatch())
        << s.Code.toStdString();
    EXPECT_EQ(s.ReadSetting("code"), s.Code);
    EXPECT_EQ(s.BannerInterval, 300000);
    EXPECT_EQ(s.DistCode, "Normal");
    EXPECT_FALSE(s.PlayerSetupNeeded([](const QString& p) { return p.isEmpty(); }));
    EXPECT_TRUE(s.PlayerSetupNeeded([](const QString&) { return false; }));
    EXPECT_EQ(s.SkinName(), "default");
    EXPECT_EQ(s.Net.PingMode, TPingMode::ICMP);
    EXPECT_TRUE(s.Net.SocksServer.isEmpty());
    // "T1 or greater": a 320 kbit/s station plays without a warning.
    EXPECT_EQ(s.ConnectionCapacity(), UnlimitedBitRate);
    TStationInfo fast;
    fast.Bitrate = 320;
    EXPECT_FALSE(fast.TooFastFor(s.ConnectionCapacity()));
    EXPECT_EQ(s.StreamBufferKB(), 32);
    EXPECT_EQ(s.Colours.primarycolor, 8342861u);
    EXPECT_EQ(s.lb[1].Text, "Sonavire Home");
    EXPECT_EQ(s.lb[3].Hint, "Talk to us!");
    EXPECT_EQ(s.DirectoryURL(), "http://127.0.0.1:8740/?compress=1");

    TSettingsStore again(reg);
    EXPECT_EQ(again.Code, s.Code); // the code never changes afterwards
}

TEST_F(SettingsStoreTest, PushedValues) {
    struct {
        const char* distcode;
        const char* expected;
    } dist[] = {{nullptr, "Normal"}, {"", "Normal"}, {"N", "Normal"}, {"n", "n"}, {"ABC", "ABC"}};
    for (auto c : dist) {
        if (c.distcode)
            plain("distcode", c.distcode);
        EXPECT_EQ(TSettingsStore(reg).DistCode, c.expected)
            << (c.distcode ? c.distcode : "(missing)");
    }
    struct {
        const char* text;
        int expected;
    } banner[] = {{"abc", 300000}, {"60000", 60000}, {"", 300000}, {"12x", 300000}};
    for (auto c : banner) {
        plain("bannerinterval", c.text);
        EXPECT_EQ(TSettingsStore(reg).BannerInterval, c.expected) << c.text;
    }
}

TEST_F(SettingsStoreTest, LinkRecordPartsDefaultIndependently) {
    plain("lb2url", "http://example.invalid/");
    plain("lb2hint", "");
    TSettingsStore s(reg);
    EXPECT_EQ(s.lb[1], (TButtonLinks{"Sonavire Home", "http://example.invalid/",
                                     "Read the latest Sonavire news"}));
    int calls = 0;
    s.OnLinksRead = [&](const TSettingsStore&) { ++calls; };
    plain("lb2text", "Pushed");
    s.ReadPushedValues();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.lb[1].Text, "Pushed");
}

TEST_F(SettingsStoreTest, AutoRefreshIsOffOnlyForZero) {
    TSettingsStore s(reg);
    EXPECT_TRUE(s.AutoRefresh());
    for (const char* v : {"1", "", "no", "00"}) {
        s.WriteSetting("autorefresh", v);
        EXPECT_TRUE(s.AutoRefresh()) << v;
    }
    s.WriteSetting("autorefresh", "0");
    EXPECT_FALSE(s.AutoRefresh());
}

TEST_F(SettingsStoreTest, DialogValuesAreTrimmedAndBadOnesKeepTheirDefaults) {
    dialog("nick_Text", "  \t bob \r\n");
    dialog("chatconnect_Checked", "fAlSe");
    dialog("hidejoins_Checked", "yes");   // unreadable
    dialog("speedbox_ItemIndex", "four"); // unreadable
    dialog("bufferbox_ItemIndex", "17");  // out of range
    dialog("interfacestyle_ItemIndex", " 1 ");
    dialog("proxyport_Text", "");
    TSettingsStore s(reg);
    EXPECT_EQ(s.Values.nick, "bob");
    EXPECT_FALSE(s.Values.chatconnect);
    EXPECT_FALSE(s.Values.hidejoins);
    EXPECT_EQ(s.Values.speedbox, 7); // "T1 or greater"
    EXPECT_EQ(s.Values.bufferbox, 1);
    EXPECT_EQ(s.Values.interfacestyle, 1);
    EXPECT_EQ(s.Values.proxyport, "");
}

TEST_F(SettingsStoreTest, SocksLevelAndNetworkSettings) {
    struct {
        const char* socks4;
        const char* socks5;
        const char* level;
    } cases[] = {
        {"True", "True", "5"}, // read later wins
        {"True", "False", "4"},
        {"False", "True", "5"},
        {"False", "False", "4"},
    };
    for (auto c : cases) {
        dialog("usesocksproxies_Checked", "True");
        dialog("socksproxyaddr_Text", "127.0.0.1");
        dialog("socksproxyuser_Text", "");
        dialog("socks4butt_Checked", c.socks4);
        dialog("socks5butt_Checked", c.socks5);
        TSettingsStore s(reg);
        EXPECT_EQ(s.Net.SocksLevel, c.level) << c.socks4 << c.socks5;
        EXPECT_EQ(s.Net.SocksPort, "1080");
        EXPECT_FALSE(s.Net.SocksAuthentication);
    }
    dialog("socksproxyuser_Text", "u");
    EXPECT_TRUE(TSettingsStore(reg).Net.SocksAuthentication);
    dialog("usesocksproxies_Checked", "False");
    dialog("useproxies_Checked", "True");
    dialog("proxyaddr_Text", "proxy");
    dialog("tcppingbutt_Checked", "True");
    dialog("icmppingbutt_Checked", "False");
    const TSettingsStore s(reg);
    EXPECT_EQ(s.Net.SocksServer, "");
    EXPECT_EQ(s.Net.SocksUsercode, "");
    EXPECT_EQ(s.Net.ProxyHost, "proxy");
    EXPECT_EQ(s.Net.ProxyPort, "80");
    EXPECT_EQ(s.Net.PingMode, TPingMode::Off);
}

TEST_F(SettingsStoreTest, OlderValuesAreImportedOnlyIntoAnEmptyNameAndNeverWritten) {
    reg.WriteString(RegKeys::OlderMp3, "realname", "Old Name");
    reg.WriteString(RegKeys::OlderMp3, "email2", "old@example.invalid");
    {
        TSettingsStore s(reg);
        EXPECT_EQ(s.Values.realname, "Old Name");
        EXPECT_EQ(s.Values.email, "old@example.invalid");
        EXPECT_EQ(s.Values.age, "");
        EXPECT_FALSE(reg.ValueExists(RegKeys::Config, "realname_Text"));
    }
    dialog("realname_Text", "New Name");
    dialog("email_Text", "new@example.invalid");
    TSettingsStore s(reg);
    EXPECT_EQ(s.Values.realname, "New Name");
    EXPECT_EQ(s.Values.email, "new@example.invalid");
    EXPECT_EQ(reg.ValueNames(RegKeys::OlderMp3).size(), 2);
}

TEST_F(SettingsStoreTest, SaveAndLoadRoundTripEveryDialogValueAndThePlacement) {
    TDialogValues v;
    v.disablebanners = true;
    v.nick = "nick";
    v.program_dir = "/usr/bin/mpv";
    v.chatconnect = false;
    v.proxyport = "3128";
    v.udpmotdbutt = true;
    v.httpmotdbutt = false;
    v.socks4butt = true;
    v.socks5butt = false;
    v.speedbox = -1;
    v.skinpathbox = "blue.zip";
    v.tcppingbutt = true;
    v.icmppingbutt = false;
    v.bufferbox = 5;
    v.zip = "12345";
    {
        TSettingsStore s(reg);
        s.Values = v;
        s.Placement = TWindowPlacement{0, 1, {-1, -1}, {-8, -8}, 10, 20, 410, 320, 96, true};
        s.SaveDialogValues();
    }
    TRegistry fresh(dir.filePath("registry.ini"));
    TSettingsStore s(fresh);
    EXPECT_EQ(s.Values, v);
    ASSERT_TRUE(s.Placement.has_value());
    EXPECT_EQ(s.Placement->Right, 410);
    EXPECT_EQ(s.Placement->MaxPos, QPoint(-8, -8));
    EXPECT_EQ(fresh.ReadString(RegKeys::Config, "NormPos"), "10,20,410,320");
    EXPECT_EQ(fresh.ReadString(RegKeys::Config, "socks4butt_Checked"), "True");
    EXPECT_EQ(fresh.ReadString(RegKeys::Config, "speedbox_ItemIndex"), "-1");
    EXPECT_EQ(s.ConnectionCapacity(), 999);
    EXPECT_EQ(s.StreamBufferKB(), 256);
}

TEST_F(SettingsStoreTest, CancelThrowsAwayUnsavedEdits) {
    TSettingsStore s(reg);
    s.Values.nick = "unsaved";
    s.LoadDialogValues();
    EXPECT_EQ(s.Values.nick, "");
}

TEST_F(SettingsStoreTest, AFailedWriteIsRaisedWithTheValueName) {
    QDir().mkpath(dir.filePath("blocked/registry.ini"));
    TRegistry blocked(dir.filePath("blocked/registry.ini"));
    TSettingsStore s(blocked); // an unwritable store does not stop start-up
    try {
        s.WriteSetting("genre", "3");
        FAIL() << "no error raised";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'genre'");
    }
    EXPECT_THROW(s.SaveDialogValues(), EError);
}

TEST(SettingsTables, ConnectionTypesAndBufferSizes) {
    const int limits[] = {24, 28, 48, 56, 112, 256, 256, UnlimitedBitRate};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ConnectionCapacityFor(i), limits[i]) << i;
    EXPECT_EQ(ConnectionCapacityFor(-1), 999);
    EXPECT_STREQ(ConnectionTypes[2].Text, "56k Modem ");
    const int sizes[] = {16, 32, 48, 64, 128, 256};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(StreamBufferKBFor(i), sizes[i]) << i;
}

TEST(SettingsExample, TheReadmesExampleWorksAsWritten) {
    // The indented block that starts with the product key, taken from the README as it stands.
    QFile readme(SONAVIRE_README);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    const qsizetype start = lines.indexOf("    [Software\\Velmora\\tavlox]");
    ASSERT_GE(start, 0);
    QByteArray example;
    for (qsizetype i = start; i < lines.size() && lines[i].startsWith("    "); ++i)
        example += lines[i].mid(4).toUtf8() + "\n";
    QTemporaryDir dir;
    QFile file(dir.filePath("registry.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(example);
    file.close();
    TRegistry reg(dir.filePath("registry.ini"));
    TSettingsStore settings(reg);
    EXPECT_EQ(settings.DirectoryURL(), "http://127.0.0.1:9000/?compress=1");
}

TEST_F(SettingsStoreTest, AcceptedChatCertificatesAreRememberedPerServer) {
    {
        TSettingsStore s(reg);
        EXPECT_TRUE(s.AcceptedCertificate("irc.example:6697").isEmpty());
        s.AcceptCertificate("irc.example:6697", "ab12");
    }
    TRegistry again(dir.filePath("registry.ini"));
    TSettingsStore s(again);
    EXPECT_EQ(s.AcceptedCertificate("irc.example:6697"), "ab12");
    EXPECT_TRUE(s.AcceptedCertificate("irc.example:6698").isEmpty());
}

} // namespace
