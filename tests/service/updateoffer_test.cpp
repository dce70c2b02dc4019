#include "service/updateoffer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

TEST(UpdateOffer, MirrorAddressesSplitIntoTheirParts) {
    const struct {
        const char* address;
        TDLInfo expected; // Address is not compared
    } cases[] = {
        {"ftp://user:pw@ftp.example:2121/pub/app.deb",
         {"", "ftp", "ftp.example", "2121", "/pub/app.deb", "user", "pw"}},
        {"http://mirror.example/dl/app.deb",
         {"", "http", "mirror.example", "", "/dl/app.deb", "", ""}},
        {"ftp://anon@host/f", {"", "ftp", "host", "", "/f", "anon", ""}},
        {"ftp://host:21@odd/f", {"", "ftp", "odd", "", "/f", "host", "21"}},
        {"/dl/app.deb", {"", "http", "", "", "/dl/app.deb", "", ""}},
        {"//host/app.deb", {"", "http", "host", "", "/app.deb", "", ""}},
        {"HTTP:relative/app.deb", {"", "http", "", "", "relative/app.deb", "", ""}},
        {"http:/host/app.deb", {"", "http", "host", "", "/app.deb", "", ""}},
        {"mailto:team@example", {"", "mailto", "example", "", "", "team", ""}},
        {"host.example:8080/x", {"", "", "host.example", "8080", "/x", "", ""}},
    };
    for (const auto& c : cases) {
        const TDLInfo d = ParseMirrorAddress(c.address);
        EXPECT_EQ(d.Address, c.address);
        EXPECT_EQ(d.Protocol, c.expected.Protocol) << c.address;
        EXPECT_EQ(d.Host, c.expected.Host) << c.address;
        EXPECT_EQ(d.Port, c.expected.Port) << c.address;
        EXPECT_EQ(d.Path, c.expected.Path) << c.address;
        EXPECT_EQ(d.User, c.expected.User) << c.address;
        EXPECT_EQ(d.Password, c.expected.Password) << c.address;
    }
}

TEST(UpdateOffer, MirrorsAreReadUpToDlcountOrTheFirstGap) {
    std::map<QString, QString> values = {{"updatever", "10.02.00"}, {"updatesha256", " ABCDEF "},
                                         {"dlcount", "2"},          {"dl1", "ftp://a/f"},
                                         {"dl1desc", "First"},      {"dl2", "http://b/f"},
                                         {"dl3", "http://c/f"}};
    const auto read = [&](const QString& name) {
        const auto it = values.find(name);
        return it == values.end() ? QString() : it->second;
    };
    TUpdateOffer offer = ReadUpdateOffer(read);
    EXPECT_EQ(offer.Version, "10.02.00");
    EXPECT_EQ(offer.Sha256, "abcdef");
    ASSERT_EQ(offer.Mirrors.size(), 2u);
    EXPECT_EQ(offer.Mirrors[0].Description, "First");
    EXPECT_EQ(offer.Mirrors[1].Location.Host, "b");
    values["dlcount"] = "many"; // not a number: no limit
    EXPECT_EQ(ReadUpdateOffer(read).Mirrors.size(), 3u);
    values.erase("dl2"); // a gap ends the list
    EXPECT_EQ(ReadUpdateOffer(read).Mirrors.size(), 1u);
}

TEST(UpdateOffer, ProgressTexts) {
    EXPECT_EQ(DownloadProgressText(500000, 1500000, 10000),
              "500000 of 1500000 (50.00 k/s) 0:20 left");
    EXPECT_EQ(DownloadProgressText(1000, 0, 10000), "1000 of Unknown");
    EXPECT_EQ(DownloadProgressText(10, 100000000, 0), "10 of 100000000 (0.10 k/s) 16666:40 left");
    EXPECT_EQ(DownloadPercent(500000, 1500000), 33);
    EXPECT_EQ(DownloadPercent(5, 0), 0);
    EXPECT_EQ(DownloadPercent(1499999, 1500000), 100);
}

TEST(UpdateOffer, DownloadNamesStayInTheirFolder) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/pub/app_10.02.deb", "app_10.02.deb"},
                 {"/pub/", "sonavire-update"},
                 {"", "sonavire-update"},
                 {"/a/..", "sonavire-update"},
                 {"/a/.bashrc", "sonavire-update"},
                 {"/a/..\\..\\evil.sh", "sonavire-update"},
                 {"/x/c:evil\x01.deb", "cevil.deb"}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileName(c.path), c.name) << c.path;
}

TEST(UpdateOffer, TheDigestCheck) {
    QTemporaryDir dir;
    QFile f(dir.filePath("f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("update");
    f.close();
    const QString hex =
        QCryptographicHash::hash("update", QCryptographicHash::Sha256).toHex().toUpper();
    EXPECT_TRUE(FileHasSha256(f.fileName(), hex));
    EXPECT_FALSE(FileHasSha256(f.fileName(), QString(64, u'0')));
    EXPECT_FALSE(FileHasSha256(f.fileName(), ""));
    EXPECT_FALSE(FileHasSha256(dir.filePath("missing"), hex));
}

} // namespace
