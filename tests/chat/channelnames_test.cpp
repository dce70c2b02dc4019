// Station chat channel names: the cleaned title and the hashed code.

#include "chat/channelnames.h"

#include <gtest/gtest.h>

namespace {

// Each key's code is checked against a fixed value. The first two rows differ only in their final
// character and expect the same code.
TEST(StationChannel, CodesHashTheKeyWithoutItsLastCharacter) {
    const struct {
        const char* key;
        const char* code;
    } cases[] = {
        {"#1.2.3.4:8000", "Kr"},
        {"#1.2.3.4:8001", "Kr"}, // differs only in the last character:
                                 // the same code
        {"#127.0.0.1:8801", "2c"},
        {"#10.0.0.1:8000", "lt"},
        {"#:", "0Z"},
    };
    // The key is printed with any mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(StationChannelCode(c.key), c.code) << c.key;
}

TEST(StationChannel, NamesCleanTheTitle) {
    const struct {
        const char* name;
        QString channel;
    } cases[] = {
        {"Cool [Live365] Radio", "#Cool__Radio(Kr)"},
        {"Cool [live365] Radio", "#Cool__Radio(Kr)"},
        {"A,B\aC", "#A_B_C(Kr)"},
        {"An extremely long station name that goes on", "#An_extremely_long_station_nam(Kr)"},
        {"", "#(Kr)"},
    };
    for (const auto& c : cases) {
        TStationInfo s;
        s.Address = "1.2.3.4";
        s.QueryPort = "8000";
        s.Name = QString::fromLatin1(c.name);
        EXPECT_EQ(StationChannelName(s), c.channel) << c.name;
    }
    TStationInfo s;
    s.Address = "1.2.3.4";
    s.QueryPort = "8000";
    s.Name = QString::fromUtf8("Caf\xc3\xa9\xc2\xa0Radio"); // é (233) stays, a no-break blank goes
    EXPECT_EQ(StationChannelName(s), QString::fromUtf8("#Caf\xc3\xa9_Radio(Kr)"));
}

} // namespace
