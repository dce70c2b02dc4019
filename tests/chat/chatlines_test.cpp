// The chat window's line kinds and its input history.

#include "chat/chatlines.h"

#include <gtest/gtest.h>

namespace {

// Each line maker fixes both the text and the colour. For example, Message drops the \x01 and \x7f
// from "hi\x01 there\x7f" and gives "<bob> hi there". Notice leaves out the middle channel part
// when the channel is empty. OwnAction and Kick keep their argument's spacing as given.
TEST(ChatLines, KindsTextsAndColours) {
    const struct {
        TChatLine line;
        const char* text;
        QColor colour;
    } cases[] = {
        {ChatLines::Message("bob", "hi\x01 there\x7f"), "<bob> hi there", QColor(0, 0, 0)},
        {ChatLines::PrivateMessage("bob", "psst"), "*bob* psst", QColor(0, 0, 255)},
        {ChatLines::OwnPrivateMessage("me", "bob", "hi"), "*me:bob* hi", QColor(0, 0, 255)},
        {ChatLines::Notice("bob", "#rock", "note"), "-bob-#rock- note", QColor(0, 128, 0)},
        {ChatLines::Notice("bob", "", "note"), "-bob- note", QColor(0, 128, 0)},
        {ChatLines::Action("bob", "waves"), "* bob waves", QColor(128, 0, 128)},
        {ChatLines::OwnAction("me", " waves"), "* me waves", QColor(128, 0, 128)},
        {ChatLines::Join("bob", "#rock"), "*** bob has joined #rock", QColor(255, 128, 0)},
        {ChatLines::Part("bob", "#rock"), "*** bob has left #rock", QColor(255, 128, 0)},
        {ChatLines::Kick("bob", "ann", "spam"), "*** bob was kicked by ann ( spam)",
         QColor(255, 128, 0)},
        {ChatLines::YouWereKicked("#rock", "ann", "out"),
         "*** You were kicked from #rock by ann (out)", QColor(255, 128, 0)},
        {ChatLines::NowChatting("#rock"), "*** You are now chatting in #rock", QColor(255, 128, 0)},
        {ChatLines::Topic("ann", "news"), "*** ann has changed to topic to: news",
         QColor(255, 0, 0)},
        {ChatLines::System("MOTD text"), "*** MOTD text", QColor(255, 0, 0)},
    };
    // On a colour mismatch, the line's text is printed to identify the case.
    for (const auto& c : cases) {
        EXPECT_EQ(c.line.Text, c.text);
        EXPECT_EQ(c.line.Colour, c.colour) << c.text;
    }
    // 127-144 and 147-160 go; 145, 146 and from 161 on stay.
    const QString in = QStringView(u"a\u0080b\u0092c\u00a0d\u00a1").toString();
    // In this input, U+0080 (128) and U+00A0 (160) are dropped, while U+0092 (146) and U+00A1
    // (161) stay.
    EXPECT_EQ(CleanChatText(in), QStringView(u"ab\u0092cd\u00a1").toString());
}

// Older and Newer return a value that tests false when there is nowhere further to go, so an empty
// history gives nothing at once.
TEST(InputHistory, NewestFirstBoundedAndWalkable) {
    TInputHistory h;
    EXPECT_FALSE(h.Older());
    h.Add("one");
    h.Add("two");
    // Entries holds a blank slot at index 0, followed by the lines newest first.
    EXPECT_EQ(h.Entries(), (QStringList{"", "two", "one"}));
    EXPECT_EQ(h.Older(), "two");
    EXPECT_EQ(h.Older(), "one");
    EXPECT_FALSE(h.Older()); // the oldest: the window beeps
    EXPECT_EQ(h.Newer(), "two");
    // Walking newer reaches the blank slot and then stops.
    EXPECT_EQ(h.Newer(), "");
    EXPECT_FALSE(h.Newer());
    // The 300 additions exceed MaxEntries, so the oldest lines are dropped and only MaxEntries
    // lines plus the blank slot remain.
    for (int i = 0; i < 300; ++i)
        h.Add(QString::number(i));
    EXPECT_EQ(h.Entries().size(), TInputHistory::MaxEntries + 1);
    EXPECT_EQ(h.Entries().value(1), "299");
    // Each Add puts the walk back at the blank slot, so Older returns the newest line again.
    EXPECT_EQ(h.Older(), "299"); // adding went back to the start
}

} // namespace
