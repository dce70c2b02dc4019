/*
 * Tests the directory text helpers with worked inputs: URL encoding and decoding, redirect URLs,
 * host and port splitting, backslash token and key/value parsing, control-character filtering,
 * rounding, Base64 decoding limited to a byte count, and the character sum.
 */
#include "directory/netutils.h"
#include "platform/error.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(NetUtils, UrlEncodeKeepsOnlyLettersAndDigits) {
    // A space becomes '+', and every byte other than a letter or digit is escaped with uppercase
    // hex, even "-_.~". A QString is encoded as UTF-8 first, so "é" gives %C3%A9.
    EXPECT_EQ(UrlEncode(QByteArray("a b/c")), "a+b%2Fc");
    EXPECT_EQ(UrlEncode(QByteArray("Az09-_.~")), "Az09%2D%5F%2E%7E");
    EXPECT_EQ(UrlEncode(QByteArray("\x00\xff", 2)), "%00%FF");
    EXPECT_EQ(UrlEncode(QString::fromUtf8("é")), "%C3%A9");
}

TEST(NetUtils, RedirectTargetEncodesSpacesAsEscapedPlus) {
    // The target is encoded once ("a+b%2Fc"), then its '+' is escaped again, giving a%2Bb%2Fc.
    EXPECT_EQ(RedirectURL("http://r/redirect.asp", "a b/c", 2, 3),
              "http://r/redirect.asp?product=2&area=3&url=a%2Bb%2Fc");
}

TEST(NetUtils, UrlDecode) {
    // '+' stays as it is and lowercase hex is accepted; an escape that is cut short or not hex
    // throws EError.
    EXPECT_EQ(UrlDecode("a+b%2Fc%41%7e"), "a+b/cA~");
    EXPECT_EQ(UrlDecode(""), "");
    for (const char* bad : {"%", "%4", "abc%4", "%G1", "%1G", "x%%"})
        EXPECT_THROW(UrlDecode(bad), EError) << bad;
    EXPECT_EQ(UrlDecode(UrlEncode(QByteArray("\x01+x/%\xff", 6))), QByteArray("\x01+x/%\xff", 6));
}

TEST(NetUtils, HostAndPortParts) {
    struct {
        const char* text;
        const char* host;
        const char* port;
    } cases[] = {
        {"host", "host", "8000"},
        {"host:8010", "host", "8010"},
        {"  host:8010 \t", "  host", "8010"},
        {"host:80a", "host", "8000"},
        {"host:", "host", "8000"},
        {":99", "", "99"},
        {"h:1:2", "h", "8000"},
        {"", "", "8000"},
    };
    // The host keeps leading spaces, while the port drops trailing whitespace. A port that is
    // empty, not all digits or follows a second colon falls back to the default.
    for (const auto& c : cases) {
        EXPECT_EQ(HostPart(c.text), c.host) << c.text;
        EXPECT_EQ(PortPart(c.text, "8000"), c.port) << c.text;
    }
}

TEST(NetUtils, NextTokenWalksABackslashText) {
    QByteArray text = "\\a\\b\\c";
    EXPECT_EQ(NextToken(text, '\\'), "a");
    EXPECT_EQ(NextToken(text, '\\'), "b");
    EXPECT_EQ(NextToken(text, '\\'), "c");
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(NextToken(text, '\\'), "");

    QByteArray plain = "word rest";
    EXPECT_EQ(NextToken(plain, '\\'), "word rest");
    QByteArray spaced = "x y z";
    // The token starts after the first separator and runs up to the next, which stays in the text:
    // "x y z" gives "y" and leaves " z". Text with no separator comes back whole.
    EXPECT_EQ(NextToken(spaced, ' '), "y");
    EXPECT_EQ(spaced, " z");
}

TEST(NetUtils, GetKeyValue) {
    QByteArray text = "\\a\\1\\b\\2";
    EXPECT_EQ(GetKeyValue(text, "b", false), "2");
    EXPECT_EQ(GetKeyValue(text, "b", true), "2");
    EXPECT_EQ(text, "\\a\\1");

    struct {
        QByteArray text, key, value, after;
    } cases[] = {
        {"\\song\\Hey\\x\\1", "song", "Hey", "\\x\\1"},
        {"\\song\\Hey\r\n", "song", "Hey", "\r\n"},
        {"\\Song\\Hey", "song", "", "\\Song\\Hey"}, // case matters
        {"\\song", "song", "", "\\song"},
        {"\\song\\", "song", "", ""},
        {"\\a\\\\b\\2", "b", "2", "\\a\\"},
    };
    // The key matches only with its exact case. A key with no value gives "", and a match that
    // follows an empty value ("\a\\b\2") leaves "\a\" behind.
    for (auto& c : cases) {
        QByteArray t = c.text;
        EXPECT_EQ(GetKeyValue(t, c.key, true), c.value) << c.text.constData();
        EXPECT_EQ(t, c.after) << c.text.constData();
    }
    QByteArray pipes = "|k|v|x|y";
    // The separator can be given, here '|'.
    EXPECT_EQ(GetKeyValue(pipes, "x", false, '|'), "y");
}

TEST(NetUtils, FilterAndStripControlChars) {
    const QByteArray text("a\x01\x7f\x91\x92\x93\xa0\xa1z", 9);
    // 0x01, 0x7F, 0x93 and 0xA0 are the bytes taken out. With true they are dropped; with false
    // each becomes a space, so the length stays 9.
    EXPECT_EQ(StripControlChars(text, true), QByteArray("a\x91\x92\xa1z", 5));
    EXPECT_EQ(StripControlChars(text, false), QByteArray("a  \x91\x92  \xa1z", 9));
    TCharSet digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.set(static_cast<unsigned char>(c));
    // With false, each character in the set is replaced by '#'.
    EXPECT_EQ(FilterChars("a1b22", digits, false, '#'), "a#b##");
}

TEST(NetUtils, RoundTenths) {
    struct {
        double x;
        int32_t expected;
    } cases[] = {{0.4, 0},   {0.5, 0},    {0.6, 1}, {2.5, 2},          {2.6, 3},
                 {99.5, 99}, {99.6, 100}, {-5, 0},  {3e9, 2147483647}, {7.0, 7}};
    // Exactly .5 rounds down and anything above rounds up. Negatives become 0, and values past the
    // int32 range clamp to 2147483647.
    for (auto c : cases)
        EXPECT_EQ(RoundTenths(c.x), c.expected) << c.x;
}

TEST(NetUtils, IntMinMaxAndUnixNow) {
    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(-3, 2), 2);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(std::llabs(UnixNow() - now), 1);
}

TEST(NetUtils, Base64DecodeNeverWritesPastCount) {
    uint8_t buf[8];
    memset(buf, 0xEE, sizeof buf);
    // "AAAA" holds three zero bytes; the byte after the count must stay 0xEE.
    EXPECT_EQ(Base64Decode("AAAA", buf, 3), 3);
    EXPECT_EQ(buf[0] | buf[1] | buf[2], 0);
    EXPECT_EQ(buf[3], 0xEE);

    memset(buf, 0xEE, sizeof buf);
    // Eight characters hold six bytes, but decoding stops at the count of 4, leaving the fifth
    // byte untouched.
    EXPECT_EQ(Base64Decode("TWFuTWFu", buf, 4), 4); // "ManM"
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 5), QByteArray("ManM\xEE"));

    memset(buf, 0xEE, sizeof buf);
    // Fewer than four characters decode nothing. "=" adds zero bits, so "TW==" yields 3 bytes:
    // 'M', 0x60, 0.
    EXPECT_EQ(Base64Decode("TWE", buf, 8), 0); // a short text ends the decoding
    EXPECT_EQ(Base64Decode("TW==", buf, 8), 3);
    EXPECT_EQ(buf[0], 'M');
    EXPECT_EQ(buf[1], 0x60); // "=" counts as 0
}

TEST(NetUtils, CharSum) {
    // Each byte adds its value plus its 1-based position taken modulo 256: "abc" gives 98 + 100 +
    // 102 = 300.
    EXPECT_EQ(CharSum("abc"), 300);
    EXPECT_EQ(CharSum(""), 0);
    EXPECT_EQ(CharSum(QByteArray(256, '\0')), 255 * 256 / 2); // position 256 adds 0
}

} // namespace
