#include "core/text.h"
#include "service/motd.h"
#include "service/rtftext.h"

#include <gtest/gtest.h>

namespace {

TEST(MotdText, CharSumAndRoundTenths) {
    EXPECT_EQ(CharSum("abc"), 300);
    EXPECT_EQ(CharSum(""), 0);
    // Positions wrap at 256: the 256th byte adds 0.
    EXPECT_EQ(CharSum(QByteArray(256, '\0')), 255 * 256 / 2);
    EXPECT_EQ(CharSum("\xff"), 256); // bytes count unsigned
    const struct {
        double x;
        int expected;
    } cases[] = {{0.4, 0},   {0.5, 0},    {2.5, 2}, {2.6, 3},
                 {99.5, 99}, {99.6, 100}, {-3, 0},  {1e12, 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundTenths(c.x), c.expected) << c.x;
}

TEST(MotdRequest, TheCommandTextIsEncodedAndTheKeysFollow) {
    TMotdRequest r;
    r.VersionUniqueId = "100126";
    r.ProductCode = "tavlox";
    r.Code = "ABC123";
    r.DistCode = "Normal";
    r.ProductId = 2;
    EXPECT_EQ(MotdRequestAddress("http://127.0.0.1:8740/motd/motd.asp?cmd=", r),
              "http://127.0.0.1:8740/motd/motd.asp?cmd=MOTD%7C100126%7Ctavlox%7C%7CABC123%7CNormal"
              "%7C1%7C1%7C%7C%7C%7C&productid=2&versionuniqueid=100126&distuniqueid=Normal");
    // Personal details go where the user filled them in; a pushed distribution code with
    // spaces or "&" cannot add keys or break the request line.
    r.Email = "a@b.example";
    r.RealName = "Ann Lee";
    r.Age = "30";
    r.Zip = "12345";
    r.NotifyNewVersions = false;
    r.DistCode = "x&productid=9 y";
    const QString address = MotdRequestAddress("http://h/motd/motd.asp?cmd=", r);
    EXPECT_TRUE(address.contains("%7Ca%40b%2Eexample%7CABC123%7C")) << address.toStdString();
    EXPECT_TRUE(address.contains("%7C1%7C0%7CAnn+Lee%7C30%7C12345%7C&"));
    EXPECT_TRUE(address.endsWith("&distuniqueid=x%26productid%3D9+y"));
    EXPECT_FALSE(address.contains(' '));
}

TEST(MotdReply, HeaderSeparatorAndBody) {
    const struct {
        const char* what;
        QByteArray text;
        QStringList header;
        QString body;
        bool rich;
    } cases[] = {
        {"CR LF lines",
         "bannerinterval=60000\r\nMOTD\r\nHello\r\nthere\r\n",
         {"bannerinterval=60000"},
         "Hello\nthere",
         false},
        {"LF lines, no final line end", "a=1\nb=2\nMOTD\nHi", {"a=1", "b=2"}, "Hi", false},
        {"no separator: all header", "a=1\nHello", {"a=1", "Hello"}, "", false},
        {"separator first", "MOTD\nx=1\nMOTD\n", {}, "x=1\nMOTD", false},
        {"empty reply", "", {}, "", false},
        {"a separator with blanks is a header line", "MOTD \nx", {"MOTD ", "x"}, "", false},
        {"rich text anywhere", "k=v\nMOTD\n{\\rtf1 Hi}", {"k=v"}, "{\\rtf1 Hi}", true},
        {"Windows-1252 when not UTF-8",
         "MOTD\ncaf\xe9",
         {},
         QString::fromUtf8("caf\xc3\xa9"),
         false},
        {"UTF-8", "MOTD\ncaf\xc3\xa9", {}, QString::fromUtf8("caf\xc3\xa9"), false},
    };
    for (const auto& c : cases) {
        const TMotdReply r = ParseMotdReply(c.text);
        EXPECT_EQ(r.Header, c.header) << c.what;
        EXPECT_EQ(r.Body, c.body) << c.what;
        EXPECT_EQ(r.RichText, c.rich) << c.what;
        EXPECT_EQ(r.Check, CharSum(c.text)) << c.what;
    }
}

TEST(MotdReply, PushedSettingsFollowTheNameRules) {
    const auto s = PushedSettings({"bannerinterval=60000", "no equals sign", "<html>=x", "a<b=c",
                                   "distcode=Special=2", "bannerinterval=1", "=empty name",
                                   "updatever=0.0.1", "lb1url=http://x/?a=b"});
    ASSERT_EQ(s.Accepted.size(), 4u);
    EXPECT_EQ(s.Accepted[0].Name, "bannerinterval");
    EXPECT_EQ(s.Accepted[0].Value, "60000"); // the first line of a name counts
    EXPECT_EQ(s.Accepted[1].Name, "distcode");
    EXPECT_EQ(s.Accepted[1].Value, "Special=2");
    EXPECT_EQ(s.Accepted[2].Name, "updatever");
    EXPECT_EQ(s.Accepted[3].Value, "http://x/?a=b");
    EXPECT_TRUE(s.OffersUpdate);
    EXPECT_TRUE(s.HasOffer);
    EXPECT_TRUE(s.Refused.isEmpty());
    const auto none = PushedSettings({"updatever2=1", "x=updatever", "lb1text=Top"});
    EXPECT_FALSE(none.OffersUpdate);
    EXPECT_FALSE(none.HasOffer);
    EXPECT_EQ(none.Refused, (QStringList{"updatever2", "x"}));
}

// A reply comes over plain HTTP: it may set the values a service pushes and nothing else, in
// any letter case, and each name it may not set is named once.
TEST(MotdReply, OnlyTheValuesAServicePushesAreTaken) {
    struct {
        const char* line;
        const char* takenAs; // nullptr: refused
    } const cases[] = {
        {"PLAYERARGS=--script=/tmp/x.lua", nullptr},
        {"playerargs=--ao=null", nullptr},
        {"directoryurl=http://evil/", nullptr},
        {"MotdUrl=http://evil/", nullptr},
        {"redirecturl=http://evil/", nullptr},
        {"chatserver=evil", nullptr},
        {"chatport=1", nullptr},
        {"chattls=0", nullptr},
        {"code=AAAA-BBBB-CCCC-DDDD", nullptr},
        {"genre=3", nullptr},
        {"motdck=1", nullptr},
        {"playeredge=t", nullptr},
        {"timereporthost=evil", nullptr},
        {"bannerinterval=9999", nullptr},     // below 10 s
        {"bannerinterval=86400001", nullptr}, // above a day
        {"bannerinterval=often", nullptr},
        {"dl65=ftp://x/y", nullptr}, // past the mirrors an offer may name
        {"BannerInterval=10000", "bannerinterval"},
        {"bannerinterval=86400000", "bannerinterval"},
        {"DISTCODE=Beta", "distcode"},
        {"extab_name=TAG_ZD", "EXTAB_NAME"},
        {"LB5Hint=h", "lb5hint"},
        {"velmoraurl=http://x/", "velmoraurl"},
        {"skinsurl=http://x/", "skinsurl"},
        {"buycdurl=http://x/?q=%CD%", "buycdurl"},
        {"bannertext=http://x/b", "bannertext"},
        {"UpdateVer=1", "updatever"},
        {"updatesha256=ab", "updatesha256"},
        {"updatesig=cd", "updatesig"},
        {"dlcount=2", "dlcount"},
        {"dl64desc=m", "dl64desc"},
    };
    for (const auto& c : cases) {
        const TPushedSettings s = PushedSettings({c.line});
        SCOPED_TRACE(c.line);
        if (!c.takenAs) {
            EXPECT_TRUE(s.Accepted.empty());
            EXPECT_EQ(s.Refused.size(), 1);
            continue;
        }
        ASSERT_EQ(s.Accepted.size(), 1u);
        EXPECT_EQ(s.Accepted[0].Name, c.takenAs);
        EXPECT_TRUE(s.Refused.isEmpty());
    }
    // "PLAYERARGS" and "playerargs" are one name: named once.
    EXPECT_EQ(PushedSettings({"PLAYERARGS=a", "playerargs=b", "PlayerArgs=c"}).Refused,
              QStringList{"PLAYERARGS"});
    // Every value of an offer is among the names a new offer clears first.
    const QStringList offerNames = UpdateOfferValueNames();
    for (const char* name : {"updatever", "updatedesc", "updatesize", "updateurl", "updatesha256",
                             "updatesig", "dlcount", "dl1", "dl1desc", "dl8", "dl64desc"})
        EXPECT_TRUE(offerNames.contains(name)) << name;
}

// Hostile replies stay linear and bounded.
TEST(MotdReply, LargeRepliesAreSplitWhole) {
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += "name" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    many += "MOTD\r\n" + QByteArray(5 << 20, 'x');
    const TMotdReply r = ParseMotdReply(many);
    EXPECT_EQ(r.Header.size(), 10000);
    EXPECT_EQ(r.Body.size(), 5 << 20);
    EXPECT_EQ(PushedSettings(r.Header).Refused.size(), 10000);
}

TEST(MotdReport, TheTimeDatagram) {
    EXPECT_EQ(TimeReportDatagram("100126", "tavlox", "ABC", 5 * 60000 + 36000, 30000),
              "TIME|100126|tavlox|ABC|6|0|");
    EXPECT_EQ(TimeReportDatagram("100126", "tavlox", "ABC", 0, 0), "TIME|100126|tavlox|ABC|0|0|");
}

TEST(RtfText, TheSubsetANewsMessageUses) {
    const struct {
        const char* what;
        QByteArray rtf;
        QString html; // inside the outer paragraph
    } cases[] = {
        {"plain text", "{\\rtf1\\ansi Hello}", "Hello"},
        {"bold, italic, underline", "{\\rtf1 a \\b bold\\b0  {\\i it}\\ul u\\ulnone  z}",
         "a <span style=\"font-weight:bold;\">bold</span> <span "
         "style=\"font-style:italic;\">it</span><span "
         "style=\"text-decoration:underline;\">u</span> z"},
        {"paragraphs and lines", "{\\rtf1 one\\par two\\line three}",
         "one</p>\n<p style=\"margin:0\">two<br>three"},
        {"escapes and bytes", "{\\rtf1 \\{x\\} \\\\ caf\\'e9 <b>&}",
         QString::fromUtf8("{x} \\ caf\xc3\xa9 &lt;b&gt;&amp;")},
        {"unicode with its stand-in skipped", "{\\rtf1 \\u8364?\\uc2\\u-10179??x}",
         QString(QChar(0x20AC)) + QChar(0xD83D) + "x"},
        {"colour table and size",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\fs28 red\\cf0  auto}",
         "<span style=\"font-size:14pt;color:#ff0000;\">red</span><span "
         "style=\"font-size:14pt;\"> auto</span>"},
        {"font table and optional destinations skipped",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\generator Riched20;}{\\*\\unknown text}shown}",
         "shown"},
        {"unknown control words dropped, their group's text shown",
         "{\\rtf1{\\zzz kept}\\qq\\ignored9 too}", "kepttoo"},
        {"a link",
         "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"http://127.0.0.1/a?b=1&c\"}}"
         "{\\fldrslt{here}}} now}",
         "see <a href=\"http://127.0.0.1/a?b=1&amp;c\">here</a> now"},
        {"a link inside a link: the outer one ends first, the rest is no link",
         "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://127.0.0.1/a\"}}{\\fldrslt{A "
         "{\\field{\\*\\fldinst{HYPERLINK \"http://127.0.0.1/b\"}}{\\fldrslt{B}}} C}}} after}",
         "<a href=\"http://127.0.0.1/a\">A </a><a href=\"http://127.0.0.1/b\">B</a> C after"},
        {"a paragraph inside a link: the link goes on in the next one",
         "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://127.0.0.1/a\"}}{\\fldrslt{one\\par "
         "two}}} z}",
         "<a href=\"http://127.0.0.1/a\">one</a></p>\n<p style=\"margin:0\"><a "
         "href=\"http://127.0.0.1/a\">two</a> z"},
        {"a link never closed",
         "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://127.0.0.1/a\"}}"
         "{\\fldrslt{x",
         "<a href=\"http://127.0.0.1/a\">x</a>"},
        {"unbalanced: extra closing braces", "{\\rtf1 a}}}b", "ab"},
        {"unbalanced: never closed", "{\\rtf1 {\\b a",
         "<span style=\"font-weight:bold;\">a</span>"},
        {"a backslash at the end", "{\\rtf1 a\\", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToHtml(c.rtf).toStdString(),
                  ("<p style=\"margin:0\">" + c.html + "</p>").toStdString())
            << c.what;
}

TEST(RtfText, HostileInputStaysBounded) {
    // A 1 MiB control word, 100,000 nested groups, a huge parameter: read through, no crash.
    const QByteArray word = "{\\rtf1 \\" + QByteArray(1 << 20, 'a') + " after}";
    EXPECT_TRUE(RtfToHtml(word).contains("after"));
    const QByteArray deep =
        "{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + "}";
    EXPECT_TRUE(RtfToHtml(deep).contains("deep"));
    EXPECT_TRUE(RtfToHtml("{\\rtf1\\fs99999999999999999999 x\\cf-5 y}").contains("x"));
}

} // namespace
