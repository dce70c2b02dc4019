// File offers read from CTCP queries, and offered names made safe.

#include "chat/dccoffer.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a CTCP command and its argument string with the expected result. The name column
// also decides whether an Offer must exist at all (see the check on has_value below).
TEST(DccOffer, OffersAreReadIntoTheirFields) {
    // The address is a decimal 32-bit number. 2130706433 = 127·2^24 + 1 gives 127.0.0.1.
    // 4311744513 is over 2^32 and keeps only its low bits: 4311744513 − 4294967296 = 16777217,
    // which gives 1.0.0.1.
    const struct {
        const char* command;
        const char* args;
        // IsOffer is true for DCC SEND in either case, even when the offer is then refused.
        // VERSION and DCC CHAT give false.
        bool isOffer;
        const char* name;
        const char* address;
        int port;
        quint32 size;
        // Complete is true only when the size reads as a positive number. A missing size, a
        // non-numeric one or 0 leaves Size at 0 and Complete false, yet the offer is still
        // accepted.
        bool complete;
        // This is empty when an offer is accepted or the query is no offer. Otherwise it holds the
        // message and no Offer is returned. The rejected cases are ports 0, 1023 and 70000, the
        // 0.x, multicast, reserved and broadcast addresses, a dotted address, a cut-off argument
        // list, and a name with nothing usable left.
        const char* error;
    } cases[] = {
        {"DCC", "SEND song.mp3 2130706433 5000 1234", true, "SONG.MP3", "127.0.0.1", 5000, 1234,
         true, ""},
        {"dcc", "send a.txt 3232235777 6000 99", true, "A.TXT", "192.168.1.1", 6000, 99, true, ""},
        {"DCC", "SEND big.bin 4311744513 7000 5", true, "BIG.BIN", "1.0.0.1", 7000, 5, true,
         ""}, // the low 32 bits
        {"DCC", "SEND a.txt 2130706433 5000 12 more words", true, "A.TXT", "127.0.0.1", 5000, 0,
         false, ""}, // a size that is not a number
        {"DCC", "SEND empty.txt 2130706433 5000 0", true, "EMPTY.TXT", "127.0.0.1", 5000, 0, false,
         ""}, // a zero-length file: nothing to receive
        {"DCC", "SEND a.txt 2130706433 5000", true, "A.TXT", "127.0.0.1", 5000, 0, false, ""},
        {"DCC", "SEND a.txt 2130706433 0 10", true, "", "", 0, 0, false,
         "The file offer's port (0) cannot be used."},
        {"DCC", "SEND a.txt 2130706433 70000 10", true, "", "", 0, 0, false,
         "The file offer's port (70000) cannot be used."},
        {"DCC", "SEND a.txt 2130706433 1023 10", true, "", "", 0, 0, false,
         "The file offer's port (1023) cannot be used."}, // a system service's port
        {"DCC", "SEND a.txt 0 5000 10", true, "", "", 0, 0, false,
         "The file offer's address (0.0.0.0) is not a host's."},
        {"DCC", "SEND a.txt 66052 5000 10", true, "", "", 0, 0, false,
         "The file offer's address (0.1.2.4) is not a host's."}, // 0.x: this network
        {"DCC", "SEND a.txt 3758096385 5000 10", true, "", "", 0, 0, false,
         "The file offer's address (224.0.0.1) is not a host's."}, // multicast
        {"DCC", "SEND a.txt 4026531841 5000 10", true, "", "", 0, 0, false,
         "The file offer's address (240.0.0.1) is not a host's."}, // reserved
        {"DCC", "SEND a.txt 4294967295 5000 10", true, "", "", 0, 0, false,
         "The file offer's address (255.255.255.255) is not a host's."}, // broadcast
        {"DCC", "SEND a.txt 127.0.0.1 5000 10", true, "", "", 0, 0, false,
         "The file offer's address is not a number."},
        {"DCC", "SEND a.txt", true, "", "", 0, 0, false, "The file offer is incomplete."},
        {"DCC", "SEND ../.. 2130706433 5000 10", true, "", "", 0, 0, false,
         "The offered file has no usable name."},
        {"VERSION", "", false, "", "", 0, 0, false, ""},
        {"DCC", "CHAT chat 2130706433 5000", false, "", "", 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        const TDccOfferResult r = ReadDccOffer(c.command, c.args);
        // The command and its arguments are attached to each failure, so a failing row can be told
        // apart.
        const std::string what = std::string(c.command) + " " + c.args;
        EXPECT_EQ(r.IsOffer, c.isOffer) << what;
        EXPECT_EQ(r.Error, c.error) << what;
        // If a row expects a name, Offer must exist. If the name is empty, Offer must be absent,
        // even when Error is also empty.
        EXPECT_EQ(r.Offer.has_value(), QString(c.name) != "") << what;
        if (!r.Offer)
            continue;
        EXPECT_EQ(r.Offer->FileName, c.name) << what;
        EXPECT_EQ(r.Offer->Address, c.address) << what;
        EXPECT_EQ(r.Offer->Port, c.port) << what;
        EXPECT_EQ(r.Offer->Size, c.size) << what;
        EXPECT_EQ(r.Offer->Complete, c.complete) << what;
    }
}

// Directory parts are cut off at either slash or backslash. Leading dots, double dots, quotes and
// control bytes are removed, so "A..B" becomes "A.B". A name made only of dots ends up empty, just
// like an empty name.
TEST(DccOffer, OfferedNamesNeverLeaveTheDownloadFolder) {
    const struct {
        const char* offered;
        const char* safe;
    } cases[] = {
        {"SONG.MP3", "SONG.MP3"},
        {"../../ETC/PASSWD", "PASSWD"},
        {"..\\..\\WINDOWS\\SYSTEM.INI", "SYSTEM.INI"},
        {"/ABS/PATH.TXT", "PATH.TXT"},
        {".HIDDEN", "HIDDEN"},
        {"A..B", "A.B"},
        {"\"QUOTED NAME.MP3\"", "QUOTED NAME.MP3"},
        {"BAD\x01\x1f"
         "NAME",
         "BADNAME"},
        {"..", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(QString::fromLatin1(c.offered)), c.safe) << c.offered;
}

} // namespace
