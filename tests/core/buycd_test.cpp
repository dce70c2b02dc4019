// The "Buy this CD" address: the song title cleaned, then put into the shop's template.

#include "core/buycd.h"

#include <gtest/gtest.h>

namespace {

TEST(BuyCD, TheSongTitleIsCleanedOfTrackNumberAndArtist) {
    const struct {
        const char* title;
        const char* cleaned;
    } cases[] = {
        {"Artist - Song Title", "Song Title"},
        {"1. Artist - Song Title", "Song Title"},
        {"12. Song", "12. Song"}, // the first "." is the third character: kept
        {"7.Song", "Song"},
        {"A. Song", "A. Song"},                   // not a number before the "."
        {"One - Two - Three Four", "Three Four"}, // after the last "-"
        {"Artist - Hit", "Artist - Hit"},         // "- Hit" is too short to be the title
        {"Artist -  Sunset \t", "Sunset"},
        {"No dash here", "No dash here"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixSongName(c.title), c.cleaned) << c.title;
}

TEST(BuyCD, TheFirstPlaceholderIsReplacedOrTheSongAppended) {
    EXPECT_EQ(BuyCDAddress("http://shop/?q=%CD%&again=%CD%", "1. Artist - Song Title"),
              "http://shop/?q=Song Title&again=%CD%");
    EXPECT_EQ(BuyCDAddress("http://shop/search?q=", "Artist - Song Title"),
              "http://shop/search?q=Song Title");
}

} // namespace
