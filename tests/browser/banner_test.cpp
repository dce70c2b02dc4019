// The banner rotation: reading banner bytes (GIF after other bytes, JPEG through libjpeg,
// broken data), the addresses it asks, and the whole cycle against our service and a scripted
// server that redirects to a station banner.

#include "browser/bannerimage.h"
#include "browser/bannerrotation.h"
#include "net/testserver.h"
#include "peers/serviceprocess.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads a fixture file from the banners folder of the test data directory; a file that cannot be
// opened gives an empty array rather than an error.
QByteArray Banner(const char* name) {
    QFile f(QStringLiteral(SONAVIRE_DATA_DIR) + "/banners/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BannerImage, GifSignatureAfterOtherBytes) {
    const QByteArray gif = Banner("sonavire.gif");
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    // Each case gives the offset GifStart should report, or -1. With 149 filler bytes the
    // signature starts at 149 and is found, with 150 it starts at 150 and is not; the three bytes
    // "GIF" suffice, as "xxGIF" shows, while "xxGI" does not.
    const struct {
        const char* name;
        QByteArray data;
        qsizetype start;
    } cases[] = {
        {"at the start", gif, 0},
        {"after 148 bytes", QByteArray(148, 'x') + gif, 148},
        {"after 149 bytes", QByteArray(149, 'x') + gif, 149},
        {"after 150 bytes: not looked for", QByteArray(150, 'x') + gif, -1},
        {"in the last three bytes", "xxGIF", 2},
        {"cut", "xxGI", -1},
        {"none", "<html>not found</html>", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GifStart(c.data), c.start) << c.name;

    // Leading bytes are dropped: 100 newlines before the file still give a Gif field that begins
    // with the signature, and Still holds a 468 x 57 picture.
    const auto picture = ReadBannerPicture(QByteArray(100, '\n') + gif);
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(picture->Gif.startsWith("GIF89a"));
    EXPECT_EQ(picture->Still.size(), QSize(468, 57));
    // A signature with no picture behind it gives no value rather than an empty picture.
    EXPECT_FALSE(ReadBannerPicture("GIF89a but nothing more").has_value());
}

TEST(BannerImage, JpegThroughLibjpegAndBrokenPictures) {
    const QByteArray jpeg = Banner("jazz.jpg");
    const auto decoded = DecodeJpeg(jpeg);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(468, 57));
    // The left edge of our jazz banner is orange-brown.
    const QColor left = decoded->pixelColor(2, 28);
    // Checks a pixel two columns in and halfway down for red well above blue, so a decode that
    // swapped colour channels or gave a blank picture would fail.
    EXPECT_GT(left.red(), left.blue() + 40) << left.name().toStdString();

    // A picture claiming 60000 x 60000 pixels: its frame header patched.
    QByteArray huge = jpeg;
    // The SOF0 marker FF C0 starts the frame header: two length bytes and one precision byte
    // follow, then the height at +5 and +6 and the width at +7 and +8, big-endian; 0xEA60 is
    // 60000.
    const qsizetype sof = huge.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0xEA), huge[sof + 6] = char(0x60), huge[sof + 7] = char(0xEA),
               huge[sof + 8] = char(0x60);
    const struct {
        const char* name;
        QByteArray data;
    } broken[] = {
        {"empty", ""},
        {"only the signature", "\xff\xd8\xff"},
        {"signature and noise", QByteArray("\xff\xd8\xff\xe0") + QByteArray(500, '\x42')},
        {"a huge canvas", huge},
        {"text", "Invalid banner graphic"},
    };
    // Every broken input must fail both in the decoder and in ReadBannerPicture.
    for (const auto& c : broken) {
        EXPECT_FALSE(DecodeJpeg(c.data).has_value()) << c.name;
        EXPECT_FALSE(ReadBannerPicture(c.data).has_value()) << c.name;
    }
    // A cut JPEG gives what arrived (libjpeg fills the rest) rather than failing or crashing.
    EXPECT_TRUE(DecodeJpeg(jpeg.left(jpeg.size() / 2)).has_value());
}

TEST(BannerImage, StationLinksAndGenreAreas) {
    const struct {
        const char* address;
        const char* link;
    } links[] = {
        {"http://h/b.gif?shttp://127.0.0.1:8801/live&x=1", "shttp://127.0.0.1:8801/live"},
        {"http://h/b.gif?w127.0.0.1:8802", "w127.0.0.1:8802"},
        {"http://h/b.gif?12345", ""},
        {"http://h/b.gif", ""},
        {"http://h/b.gif?&s1", ""},
    };
    // In the first two addresses the link is the query up to the first '&'; a query of digits, no
    // query, or one starting with '&' gives no link.
    for (const auto& c : links)
        EXPECT_EQ(BannerStationLink(c.address), c.link) << c.address;
    EXPECT_EQ(BannerArea("Rock"), "AREA=M_ROCK/");
    EXPECT_EQ(BannerArea("Hip-Hop 2"), "AREA=M_HIP-HOP 2/");
    // Only A-Z are raised to upper case: "Música" becomes "MúSICA", with ú left as it was.
    EXPECT_EQ(BannerArea(QString::fromUtf8("Música")), QString::fromUtf8("AREA=M_MúSICA/"));
}

// Wires a TBannerRotation to lambdas that answer its questions about the window and the genre, and
// record what it shows and hides.
class Rotation : public ::testing::Test {
protected:
    // Members are built in declaration order, so the directory exists before the registry path is
    // taken from it, and the settings exist before the rotation that is given them.
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("registry.ini")};
    TSettingsStore settings{reg};
    TBannerRotation rotation{settings};
    // shown collects every picture passed to OnBanner; hides counts OnHide calls.
    std::vector<TBannerPicture> shown;
    int hides = 0;
    // windowShown and genre are what the rotation's callbacks report, so a test changes them
    // between requests.
    bool windowShown = true;
    QString genre;

    void SetUp() override {
        rotation.WindowShown = [this] { return windowShown; };
        rotation.SelectedGenre = [this] { return genre; };
        rotation.OnBanner = [this](const TBannerPicture& p) { shown.push_back(p); };
        rotation.OnHide = [this] { ++hides; };
        // A five-minute interval, unlike the request limit, lets the tests tell from
        // Timer().interval() whether a cycle has finished.
        settings.BannerInterval = 300000;
    }
    // Runs the event loop until the rotation has no request out, for at most ten seconds; false
    // means it timed out.
    bool WaitIdle() {
        return QTest::qWaitFor([&] { return !rotation.Busy(); }, 10000);
    }
};

TEST_F(Rotation, BannersOfTheSelectedGenreFromOurService) {
    // Port 0 is passed, and the address is then built from the port the service reports in Port.
    TServiceProcess service(dir.filePath("s.db"), 0);
    ASSERT_TRUE(service.Ready);
    const QString site = QString("http://127.0.0.1:%1/").arg(service.Port);
    // The third field is the Hint that click addresses end with, empty here.
    settings.banner = {site + "banners/SITE=sonavire/", site + "bannerclick/SITE=sonavire/", ""};

    rotation.RequestBanner(); // no genre: our own banner
    // While the request is out, the timer runs with RequestLimitMs; once the banner has arrived it
    // is back at the five-minute BannerInterval.
    EXPECT_TRUE(rotation.Busy());
    EXPECT_EQ(rotation.Timer().interval(), TBannerRotation::RequestLimitMs);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].Gif.isEmpty()) << "an animated GIF";
    EXPECT_EQ(rotation.Timer().interval(), 300000);
    EXPECT_EQ(hides, 1);

    genre = "Jazz";
    rotation.RequestBanner();
    // The genre's area is inserted after the banner path and before the query string.
    EXPECT_TRUE(rotation.Http().URL.startsWith(site + "banners/SITE=sonavire/AREA=M_JAZZ/?"))
        << rotation.Http().URL.toStdString();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(shown.size(), 2u);
    // An empty Gif field marks a still picture; the JPEG is decoded to 468 x 57.
    EXPECT_TRUE(shown[1].Gif.isEmpty()) << "the genre's JPEG";
    EXPECT_EQ(shown[1].Still.size(), QSize(468, 57));
    // A click goes to the genre's click address with this banner's suffix.
    const TBannerClick click = rotation.Click();
    EXPECT_TRUE(click.StationLink.isEmpty());
    EXPECT_EQ(click.Address,
              site + "bannerclick/SITE=sonavire/AREA=M_JAZZ/" + settings.banner.Hint);
    // Another genre replaces the area rather than adding to it; "(All Servers)" keeps the last.
    genre = "Rock";
    rotation.RequestBanner();
    ASSERT_TRUE(WaitIdle());
    genre = "(All Servers)";
    rotation.RequestBanner();
    // The request for "(All Servers)" still carries the Rock area from the request before it.
    EXPECT_TRUE(rotation.Http().URL.startsWith(site + "banners/SITE=sonavire/AREA=M_ROCK/?"));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(Rotation, NothingIsAskedWhenDisabledHiddenOrStillWaiting) {
    TTestServer server;
    int requests = 0;
    server.OnRequest = [&](QTcpSocket*, const QByteArray&) { ++requests; }; // never answers
    settings.banner = {server.Url("/b/SITE=x/"), server.Url("/c/SITE=x/"), ""};

    // With banners disabled, the area is hidden once and no request goes out.
    settings.Values.disablebanners = true;
    rotation.RequestBanner();
    EXPECT_EQ(hides, 1) << "the area is hidden";
    EXPECT_FALSE(rotation.Busy());
    settings.Values.disablebanners = false;

    windowShown = false; // minimised
    // With the window minimised, nothing is requested and the area is not hidden again, so hides
    // stays at 1.
    rotation.RequestBanner();
    EXPECT_FALSE(rotation.Busy());
    EXPECT_EQ(hides, 1);
    windowShown = true;

    rotation.RequestBanner();
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, 5000));
    // The next tick finds the request still out: it is given up and the cycle goes on.
    rotation.RequestBanner();
    EXPECT_FALSE(rotation.Busy());
    EXPECT_EQ(rotation.Timer().interval(), 300000);
    // After 100 ms the abandoned request has not been sent again and no picture was shown.
    QTest::qWait(100);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Rotation, ABannerThatNamesAStationStartsItOnClick) {
    TTestServer server;
    const QByteArray gif = Banner("sonavire.gif");
    // The banner address answers 302 with a GIF address whose query names a station; every other
    // request, the redirected one included, gets the GIF.
    server.OnRequest = [&](QTcpSocket* s, const QByteArray& request) {
        if (request.startsWith("GET /b/"))
            TTestServer::Reply(s, "HTTP/1.0 302 Found\r\nLocation: /station.gif?"
                                  "shttp://127.0.0.1:8801/live&from=banner\r\n\r\n");
        else
            TTestServer::Reply(s, "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n" + gif);
    };
    settings.banner = {server.Url("/b/SITE=x/"), server.Url("/c/SITE=x/"), ""};
    rotation.RequestBanner();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(shown.size(), 1u);
    // The link comes from the redirected address, cut at its '&'.
    EXPECT_EQ(rotation.Click().StationLink, "shttp://127.0.0.1:8801/live");
}

TEST_F(Rotation, InactivityPausesAndReactivationResumesSoon) {
    // FirstShow arms the rotation timer with the short FirstDelayMs.
    rotation.FirstShow();
    EXPECT_EQ(rotation.Timer().interval(), TBannerRotation::FirstDelayMs);
    rotation.InactivityMs = 50;
    // With a 50 ms inactivity limit, deactivation soon stops the rotation timer.
    rotation.ApplicationDeactivated();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rotation.Timer().isActive(); }, 5000));
    // Reactivation restarts the rotation at the first delay rather than a full interval and stops
    // the inactivity timer.
    rotation.ApplicationActivated();
    EXPECT_TRUE(rotation.Timer().isActive());
    EXPECT_EQ(rotation.Timer().interval(), TBannerRotation::FirstDelayMs);
    EXPECT_FALSE(rotation.InactivityTimer().isActive());
}

} // namespace
