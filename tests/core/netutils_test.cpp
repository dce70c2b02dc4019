/*
 * Checks small network helpers: the ASCII test, URL encoding and strict decoding, the redirect
 * address, the host part of "host:port", the current Unix time and a bounded Base64 decoder. Each
 * test compares outputs for literal inputs, and loops cover every position or byte value where
 * that matters.
 */
#include "core/netutils.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Every length up to a few words, with one byte of 0x80 or above at every place (or none).
TEST(NetUtils, IsAsciiFindsAHighByteAnywhere) {
    for (int length = 0; length <= 70; ++length) {
        QByteArray text(length, 'a');
        EXPECT_TRUE(IsAscii(text)) << length;
        // Each high byte is placed at each position and then put back to 'a', so the text is clean
        // before the next position. The sliced view checks a high byte found as the very first
        // byte. 0x7f, the highest ASCII byte, must still pass.
        for (int at = 0; at < length; ++at)
            for (const char high : {'\x80', '\xff', '\xc3'}) {
                text[at] = high;
                EXPECT_FALSE(IsAscii(text)) << length << " " << at;
                EXPECT_FALSE(IsAscii(QByteArrayView(text).sliced(at))) << length << " " << at;
                text[at] = '\x7f';
                EXPECT_TRUE(IsAscii(text)) << length << " " << at;
                text[at] = 'a';
            }
    }
    EXPECT_TRUE(IsAscii(QByteArrayView()));
}

TEST(NetUtils, UrlEncodeKeepsOnlyLettersAndDigits) {
    EXPECT_EQ(UrlEncode(QByteArray("a b/c")), "a+b%2Fc");
    // Even "-", "_", "." and "~" are escaped, and a QString is encoded through its UTF-8 bytes.
    EXPECT_EQ(UrlEncode(QByteArray("Az09-_.~")), "Az09%2D%5F%2E%7E");
    EXPECT_EQ(UrlEncode(QByteArray("\x00\xff", 2)), "%00%FF");
    EXPECT_EQ(UrlEncode(QString::fromUtf8("é")), "%C3%A9");
}

TEST(NetUtils, UrlDecodeTakesEscapesOnlyAndRefusesBrokenOnes) {
    const struct {
        const char* Text;
        std::optional<QByteArray> Decoded;
    } cases[] = {
        {"a+b%20c", QByteArray("a+b c")},              // "+" stays a plus
        {"%60%e4%C3%A4", QByteArray("`\xe4\xc3\xa4")}, // either case of hex digit
        {"%00x", QByteArray("\0x", 2)},
        {"", QByteArray("")},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%4g", std::nullopt},
        {"%%41", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlDecode(QByteArrayView(c.Text)), c.Decoded) << c.Text;
    // All 256 byte values in order, so the round trip covers every byte.
    const QByteArray all = [] {
        QByteArray bytes;
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
        return bytes;
    }();
    // A round trip, but for the space UrlEncode writes as "+".
    EXPECT_EQ(UrlDecode(UrlEncode(all)), QByteArray(all).replace(' ', '+'));
}

TEST(NetUtils, RedirectTargetEncodesSpacesAsEscapedPlus) {
    // The space becomes "+" and that plus is then escaped to %2B, while the slash is escaped once.
    // Product and area come before url.
    EXPECT_EQ(RedirectURL("http://r/redirect.asp", "a b/c", 2, 3),
              "http://r/redirect.asp?product=2&area=3&url=a%2Bb%2Fc");
}

TEST(NetUtils, HostPart) {
    struct {
        const char* text;
        const char* host;
    } cases[] = {
        {"host", "host"},
        {"host:8010", "host"},
        {"  host:8010 \t", "  host"},
        {"host:80a", "host"},
        {"host:", "host"},
        {":99", ""},
        {"h:1:2", "h"},
        {"", ""},
    };
    // HostPart cuts at the first colon and trims nothing. Leading spaces stay, "h:1:2" gives "h",
    // and a leading colon leaves an empty host.
    for (const auto& c : cases)
        EXPECT_EQ(HostPart(c.text), c.host) << c.text;
}

TEST(NetUtils, UnixNow) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // The one-second margin allows for the clock ticking between the two reads.
    EXPECT_LE(std::llabs(UnixNow() - now), 1);
}

TEST(NetUtils, Base64DecodeNeverWritesPastCount) {
    uint8_t buf[8];
    memset(buf, 0xEE, sizeof buf);
    // With a count of 3, one group of four characters decodes to three zero bytes. The fourth byte
    // keeps its 0xEE marker, showing nothing is written past the count.
    EXPECT_EQ(Base64Decode("AAAA", buf, 3), 3);
    EXPECT_EQ(buf[0] | buf[1] | buf[2], 0);
    EXPECT_EQ(buf[3], 0xEE);

    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(Base64Decode("TWFuTWFu", buf, 4), 4); // "ManM"
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 5), QByteArray("ManM\xEE"));

    memset(buf, 0xEE, sizeof buf);
    // Three characters are fewer than a full group, so nothing is decoded.
    EXPECT_EQ(Base64Decode("TWE", buf, 8), 0); // a short text ends the decoding
    EXPECT_EQ(Base64Decode("TW==", buf, 8), 3);
    EXPECT_EQ(buf[0], 'M');
    EXPECT_EQ(buf[1], 0x60); // "=" counts as 0
}

} // namespace
