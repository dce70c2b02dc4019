/*
 * Tests the console window, which serves as the global target of Trace and ConsoleWrite for as
 * long as a TWinConsole exists. Each line is prefixed with ">" and lands on the page of its
 * channel. The tests cover pausing, automatic page switching, clearing and hiding the window. They
 * also cover a command line that splits input at every blank, hands the words to each registered
 * listener and recalls the last typed line.
 */
#include "shell/ui/WinCons.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Empty text gives an empty list here, since splitting an empty QString would yield one empty
// string.
QStringList Lines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split('\n');
}

// Stores each command's word list in arrival order, so two listeners can be compared against one
// expected list.
struct Recorder : ICommandListener {
    QList<QStringList> got;
    void ConsoleCommand(const QStringList& words) override { got << words; }
};

// Runs without the fixture, so no sink should exist; writes with no sink must neither crash nor
// create one.
TEST(Console, WithoutAConsoleTracingDoesNothing) {
    ASSERT_EQ(ConsoleSink(), nullptr);
    ConsoleWrite("nobody hears this", ErrOut);
    Trace("nor this");
    EXPECT_EQ(ConsoleSink(), nullptr);
}

class ConsoleTest : public ::testing::Test {
protected:
    // Each test gets a fresh console; the three names become tab titles in order, so pages 0, 1
    // and 2 belong to GenOut, ErrOut and PerfOut.
    std::unique_ptr<TWinConsole> console =
        std::make_unique<TWinConsole>("GenOut", "ErrOut", "PerfOut");
};

TEST_F(ConsoleTest, LinesGoToTheirChannelsPage) {
    EXPECT_EQ(ConsoleSink(), console.get());
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(console->Pages->tabText(2), "PerfOut");
    Trace("general");
    ConsoleWrite("error", ErrOut);
    ConsoleWrite("perf", PerfOut);
    // Channel 42 matches no page, and the test expects it on the general page, after ">general".
    ConsoleWrite("unknown channel", 42);
    EXPECT_EQ(Lines(console->Memo[0]), (QStringList{">general", ">unknown channel"}));
    EXPECT_EQ(Lines(console->Memo[1]), QStringList{">error"});
    EXPECT_EQ(Lines(console->Memo[2]), QStringList{">perf"});
    EXPECT_EQ(console->Pages->currentIndex(), 0); // AutoSwitch followed the last line
    EXPECT_FALSE(console->Memo[0]->isReadOnly());
    EXPECT_TRUE(console->Memo[1]->isReadOnly());
}

TEST_F(ConsoleTest, PauseHoldsLinesUntilItIsSwitchedOff) {
    // The first click turns pause on; lines written meanwhile are held, and the second click
    // releases them to their pages in write order.
    console->PausedBox->click();
    ASSERT_TRUE(console->PausedBox->isChecked());
    Trace("one");
    ConsoleWrite("e1", ErrOut);
    Trace("two");
    EXPECT_TRUE(Lines(console->Memo[0]).isEmpty());
    EXPECT_EQ(console->Pages->currentIndex(), 0); // no switching while paused
    console->PausedBox->click();
    EXPECT_EQ(Lines(console->Memo[0]), (QStringList{">one", ">two"}));
    EXPECT_EQ(Lines(console->Memo[1]), QStringList{">e1"});
}

TEST_F(ConsoleTest, AutoSwitchOffKeepsTheActivePage) {
    // With switching off, a PerfOut line leaves page 0 active.
    console->AutoSwitch->setChecked(false);
    ConsoleWrite("perf", PerfOut);
    EXPECT_EQ(console->Pages->currentIndex(), 0);
}

TEST_F(ConsoleTest, ClosingHidesAndTheNextLineShowsAgain) {
    // Closing only hides the window; the unique_ptr still owns it, and the next Trace makes it
    // visible again.
    console->close();
    EXPECT_FALSE(console->isVisible());
    Trace("back");
    EXPECT_TRUE(console->isVisible());
}

TEST_F(ConsoleTest, ClearEmptiesOnlyTheActivePage) {
    Trace("a");
    ConsoleWrite("b", PerfOut);
    ConsoleWrite("c", ErrOut);
    // The last write went to ErrOut, so switching made page 1 active; Clear then empties that page
    // alone.
    ASSERT_EQ(console->Pages->currentIndex(), 1);
    console->Clear->click();
    EXPECT_TRUE(Lines(console->Memo[1]).isEmpty());
    EXPECT_EQ(Lines(console->Memo[0]), QStringList{">a"});
    EXPECT_EQ(Lines(console->Memo[2]), QStringList{">b"});
}

TEST_F(ConsoleTest, CommandLineSplitsAtEveryBlankAndRecallsTheLastLine) {
    Recorder first, second;
    console->RegisterListener(&first);
    console->RegisterListener(&second);
    QTest::keyClicks(console->Edit1, "toggle News");
    QTest::keyClick(console->Edit1, Qt::Key_Return);
    // Return sends the typed line and empties the box.
    EXPECT_EQ(console->Edit1->text(), "");
    // Two blanks in "a  b" yield an empty word between them, {"a", "", "b"}; an empty command
    // still reaches listeners as {""}.
    console->SendCommand("a  b");
    console->SendCommand("");
    const QList<QStringList> expected{{"toggle", "News"}, {"a", "", "b"}, {""}};
    EXPECT_EQ(first.got, expected);
    EXPECT_EQ(second.got, expected);

    // The recalled text is "toggle News" although SendCommand ran later, so recall holds the last
    // line typed into the box.
    QTest::keyRelease(console->Edit1, Qt::Key_QuoteLeft);
    EXPECT_EQ(console->Edit1->text(), "toggle News");
}

TEST_F(ConsoleTest, DestroyingTheConsoleStopsTracing) {
    // After destruction the sink is null again, and the following Trace must not touch the freed
    // window.
    console.reset();
    EXPECT_EQ(ConsoleSink(), nullptr);
    Trace("after");
}

} // namespace
