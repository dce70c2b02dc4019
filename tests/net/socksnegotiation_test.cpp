/*
 * Drives TSocksNegotiation as a byte-in, byte-out state machine with no socket behind it. Start
 * gives the first message to send. Each Feed takes whatever bytes the proxy answered and returns a
 * status, the next bytes to send, the bytes past the proxy's reply, or a failure code and text.
 * The tests cover SOCKS 5 with and without user/password, the SOCKS 4 and 4A request layouts, one
 * case per failure text, and random input that must still end in a result.
 */
#include "net/socksnegotiation.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

using TStatus = TSocksNegotiation::TStatus;

// Every request targets the same host, port and address, so the expected bytes below share them:
// port 8000 is 0x1F40, and 0x7F000001 is written as 7F 00 00 01.
TSocksNegotiation::TRequest Request(const char* level, bool auth = false) {
    TSocksNegotiation::TRequest r;
    r.Level = level;
    r.Addr = "radio.example";
    r.Port = 8000;
    r.IPv4 = 0x7F000001;
    r.Usercode = "user";
    r.Password = "pw";
    r.Authenticate = auth;
    return r;
}

TEST(SocksNegotiation, Level5WithoutAuthentication) {
    TSocksNegotiation n(Request("5"));
    EXPECT_EQ(n.Start(), QByteArray("\x05\x01\x00", 3));
    auto r = n.Feed(QByteArray("\x05\x00", 2));
    EXPECT_EQ(r.Status, TStatus::NeedMore);
    // The connect request is 20 bytes: 05 01 00, address type 03, the name length 0x0d (13), the
    // 13 name bytes, then 1F 40 for port 8000.
    EXPECT_EQ(r.Send, QByteArray("\x05\x01\x00\x03\x0dradio.example\x1f\x40", 20));
    r = n.Feed(QByteArray("\x05\x00\x00\x01\x7f\x00", 6)); // answers may come in pieces
    EXPECT_EQ(r.Status, TStatus::NeedMore);
    // These 4 bytes complete the 10-byte reply begun above (type 01, four address bytes, two port
    // bytes); what follows the reply is handed back as Leftover, not consumed.
    r = n.Feed(QByteArray("\x00\x01\x1f\x40ICY 200", 11));
    EXPECT_EQ(r.Status, TStatus::Connected);
    EXPECT_EQ(r.Leftover, "ICY 200");
}

TEST(SocksNegotiation, Level5WithUserAndPassword) {
    TSocksNegotiation n(Request("5", true));
    EXPECT_EQ(n.Start(), QByteArray("\x05\x01\x02", 3));
    auto r = n.Feed(QByteArray("\x05\x02", 2));
    // The method answer 05 02 selects user/password, so the next message is 01, length 4, "user",
    // length 2, "pw": 9 bytes.
    EXPECT_EQ(r.Send, QByteArray("\x01\x04user\x02pw", 9));
    r = n.Feed(QByteArray("\x01\x00", 2));
    EXPECT_EQ(r.Send.left(4), QByteArray("\x05\x01\x00\x03", 4));
    // A reply with a domain-name address (type 03, length 4, "host", port 0x0050) is exactly 11
    // bytes, so nothing is left over.
    r = n.Feed(QByteArray("\x05\x00\x00\x03\x04host\x00\x50", 11));
    EXPECT_EQ(r.Status, TStatus::Connected);
    EXPECT_TRUE(r.Leftover.isEmpty());
}

TEST(SocksNegotiation, Level4And4ARequests) {
    TSocksNegotiation four(Request("4"));
    // The SOCKS 4 request carries the usercode even though Authenticate is false: 04 01, the port,
    // the four address bytes, "user" and a NUL, 13 bytes in all.
    EXPECT_EQ(four.Start(), QByteArray("\x04\x01\x1f\x40\x7f\x00\x00\x01user\x00", 13));
    auto r = four.Feed(QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00more", 12));
    EXPECT_EQ(r.Status, TStatus::Connected);
    EXPECT_EQ(r.Leftover, "more");

    TSocksNegotiation fourA(Request("4A"));
    EXPECT_EQ(fourA.Start(),
              QByteArray("\x04\x01\x1f\x40\x00\x00\x00\x01user\x00radio.example\x00", 27));
}

TEST(SocksNegotiation, EveryFailureHasItsCodeAndText) {
    struct Case {
        const char* level;
        bool auth;
        QList<QByteArray> answers;
        int code;
        const char* text;
    };
    const QByteArray granted5("\x05\x00", 2);
    // Each case feeds its answers in order and only the last result is checked, so the earlier
    // answers just move the negotiation to the step under test; granted5 passes the
    // no-authentication method step. A three-byte method answer fails as too much data, and an
    // address type 04 in the reply fails like the server's own code 08.
    const Case cases[] = {
        {"5", false, {QByteArray("\x04\x00", 2)}, 20002, "socks version error"},
        {"5", false, {QByteArray("\x05\x00\x00", 3)}, 20001, "too much data availaible"},
        {"5", false, {QByteArray("\x05\xff", 2)}, 20003, "authentification method not acceptable"},
        {"5",
         true,
         {QByteArray("\x05\x02", 2), QByteArray("\x01\x01", 2)},
         20015,
         "socks authentication failed"},
        {"5",
         true,
         {QByteArray("\x05\x02", 2), QByteArray("\x05\x00", 2)},
         20002,
         "socks version error"},
        {"5", false, {granted5, QByteArray("\x05\x01", 2)}, 20004, "general SOCKS server failure"},
        {"5",
         false,
         {granted5, QByteArray("\x05\x02", 2)},
         20005,
         "connection not allowed by ruleset"},
        {"5", false, {granted5, QByteArray("\x05\x03", 2)}, 20006, "network unreachable"},
        {"5", false, {granted5, QByteArray("\x05\x04", 2)}, 20007, "host unreachable"},
        {"5", false, {granted5, QByteArray("\x05\x05", 2)}, 20008, "connection refused"},
        {"5", false, {granted5, QByteArray("\x05\x06", 2)}, 20009, "time to live expired"},
        {"5", false, {granted5, QByteArray("\x05\x07", 2)}, 20010, "command not supported"},
        {"5", false, {granted5, QByteArray("\x05\x08", 2)}, 20011, "address type not supported"},
        {"5", false, {granted5, QByteArray("\x05\x09", 2)}, 20012, "unassigned error #9"},
        {"5",
         false,
         {granted5, QByteArray("\x05\x00\x00\x04\x00", 5)},
         20011,
         "address type not supported"},
        {"5", false, {granted5, QByteArray("HTTP/1.0 400", 12)}, 20002, "socks version error"},
        {"4", false, {QByteArray("\x00\x5b\0\0\0\0\0\0", 8)}, 20016, "request rejected or failed"},
        {"4", false, {QByteArray("\x00\x5c\0\0\0\0\0\0", 8)}, 20008, "connection refused"},
        {"4", false, {QByteArray("\x00\x5d\0\0\0\0\0\0", 8)}, 20015, "authentification failed"},
        {"4", false, {QByteArray("\x00\x63\0\0\0\0\0\0", 8)}, 20012, "unassigned error #99"},
        {"4A", false, {QByteArray("\x05\x5a\0\0\0\0\0\0", 8)}, 20002, "socks version error"},
    };
    for (const Case& c : cases) {
        TSocksNegotiation n(Request(c.level, c.auth));
        n.Start();
        // Every case has at least one answer, so r always ends up holding a Feed result rather
        // than this default.
        TSocksNegotiation::TResult r;
        for (const QByteArray& a : c.answers)
            r = n.Feed(a);
        EXPECT_EQ(r.Status, TStatus::Failed) << c.text;
        EXPECT_EQ(r.Code, c.code) << c.text;
        EXPECT_EQ(r.Text, c.text);
    }
}

TEST(SocksNegotiation, GarbageNeverReadsPastWhatCame) {
    // Random answers of every length end in a result, never a crash.
    for (int seed = 0; seed < 500; ++seed) {
        QByteArray junk;
        // Lengths run from 0 to 39 and the bytes follow from the seed alone, so a failing seed can
        // be replayed.
        for (int i = 0; i < seed % 40; ++i)
            junk += char((seed * 131 + i * 17) & 0xFF);
        for (const char* level : {"4", "4A", "5"}) {
            // seed & 1 switches authentication on for every odd seed.
            TSocksNegotiation n(Request(level, seed & 1));
            n.Start();
            const auto r = n.Feed(junk);
            // Only failures are checked; any other status is accepted as long as Feed returns.
            if (r.Status == TStatus::Failed) {
                EXPECT_GE(r.Code, 20001);
            }
        }
    }
}

} // namespace
