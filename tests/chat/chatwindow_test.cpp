// The chat window offscreen: the transcript cap, the unseen-text marker, the member list, the
// input line with its history.

#include "chat/ircclient.h"
#include "chat/ui/chat_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The loop adds one line more than the cap, so only L1 is dropped: the document then starts at L2
// and ends at L501, which holds only if MaxLines is 500.
TEST(ChatWindow, TheTranscriptKeepsTheLast500Lines) {
    Tchat_form w;
    for (int i = 1; i <= 501; ++i)
        w.AddLine({QString("L%1").arg(i), Qt::black});
    EXPECT_EQ(w.LineCount(), Tchat_form::MaxLines);
    EXPECT_EQ(w.mainchat->document()->firstBlock().text(), "L2");
    EXPECT_EQ(w.mainchat->document()->lastBlock().text(), "L501");
    // This line has a \x01 control byte and a URL. The transcript text must lose the control byte,
    // and the URL must come out as an href link in the HTML.
    w.AddLine({QString("with\x01 control http://127.0.0.1:8740/x"), Qt::black});
    EXPECT_EQ(w.mainchat->document()->lastBlock().text(), "with control http://127.0.0.1:8740/x");
    EXPECT_TRUE(w.mainchat->toHtml().contains("href=\"http://127.0.0.1:8740/x\""));
}

// CurrentChatWindow decides which window counts as seen, and showing a window makes it current. So
// a, shown after b, is current, and only b should mark new text.
TEST(ChatWindow, AWindowThatIsNotCurrentMarksUnseenText) {
    Tchat_form a, b;
    a.setWindowTitle("#rock");
    b.setWindowTitle("#jazz");
    b.show();
    a.show(); // shown last: current
    EXPECT_EQ(CurrentChatWindow, &a);
    b.AddLine({"hello", Qt::black});
    a.AddLine({"hello", Qt::black});
    EXPECT_EQ(b.windowTitle(), "* #jazz");
    EXPECT_EQ(a.windowTitle(), "#rock");
    b.AddLine({"again", Qt::black});
    // A second unseen line must not stack another "* " in front of the title.
    EXPECT_EQ(b.windowTitle(), "* #jazz"); // marked once
    b.show();
    // The pointer is set by hand after show(). The next line then clears the mark, because b is
    // now the current window.
    CurrentChatWindow = &b;
    b.AddLine({"seen", Qt::black});
    EXPECT_EQ(b.windowTitle(), "#jazz");
}

// Members are added with their "@" and "+" prefixes. The list must show them with the prefixes
// kept and in sorted order.
TEST(ChatWindow, MembersShowTheirFlagsSortedAndActionsNeedASelection) {
    TUsers users;
    TChannels channels(users);
    TChannel* c = channels.Add("#rock", nullptr);
    for (const char* name : {"@ann", "bob", "+carl"})
        c->AddMember(QString::fromLatin1(name), {});
    Tchat_form w;
    QStringList messages;
    // ShowMessage has to be set before SelectedName runs, because a missing selection is reported
    // through it.
    w.ShowMessage = [&](const QString& m) { messages << m; };
    w.Channel = c;
    // RebuildNames reads the members from w.Channel, so Channel must be assigned before this call.
    w.RebuildNames();
    QStringList shown;
    for (int i = 0; i < w.name_box->count(); ++i)
        shown << w.name_box->item(i)->text();
    QStringList sorted = shown;
    sorted.sort();
    EXPECT_EQ(shown, sorted);
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{"@ann", "bob", "+carl"}));
    EXPECT_EQ(w.SelectedName(), "");
    EXPECT_EQ(messages, QStringList{"You must select a name first"});
    w.name_box->setCurrentRow(shown.indexOf("@ann"));
    // The selected row is "@ann", and SelectedName gives back the name without its flag.
    EXPECT_EQ(w.SelectedName(), "ann");
    // The send-message button puts "/msg <name> " in the input line and prints a hint as the
    // newest transcript line.
    w.sendmsg_butt->click();
    EXPECT_EQ(w.mainline->text(), "/msg ann ");
    EXPECT_EQ(w.mainchat->document()->lastBlock().text(),
              "Type your message in the box below and hit enter to send");
    c->SetTopic("tonight: blues");
    // ShowTopic takes the text from the channel, so SetTopic comes first. With true it also writes
    // a transcript line naming who changed the topic.
    w.ShowTopic("bob", true);
    EXPECT_EQ(w.topiclabel->text(), " Topic: tonight: blues");
    EXPECT_EQ(w.mainchat->document()->lastBlock().text(),
              "*** bob has changed to topic to: tonight: blues");
}

// The client is not connected, so each Enter shows the NotConnected line and clears the input, but
// the typed text still goes into the history.
TEST(ChatWindow, EnterRunsTheLineAndTheHistoryWalksBack) {
    TIRCClient client; // not connected
    Tchat_form w;
    w.Client = &client;
    w.show();
    w.mainline->setFocus();
    for (const char* typed : {"first", "second"}) {
        w.mainline->setText(typed);
        QTest::keyClick(w.mainline, Qt::Key_Return);
    }
    EXPECT_TRUE(w.mainline->text().isEmpty());
    EXPECT_EQ(w.mainchat->document()->lastBlock().text(), ChatLines::NotConnected().Text);
    // Up walks back from the newest entry: second, then first. Down walks forward again to second.
    QTest::keyClick(w.mainline, Qt::Key_Up);
    EXPECT_EQ(w.mainline->text(), "second");
    QTest::keyClick(w.mainline, Qt::Key_Up);
    EXPECT_EQ(w.mainline->text(), "first");
    QTest::keyClick(w.mainline, Qt::Key_Down);
    EXPECT_EQ(w.mainline->text(), "second");
    EXPECT_TRUE(w.chanlock_butt->isChecked()); // a new window keeps its channel
}

} // namespace
