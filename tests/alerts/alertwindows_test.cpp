// The song alert windows under the offscreen platform: the notification dialog's button rules,
// questions and OK/Cancel, and the alert popup's links and countdown.

#include "alerts/songalerts.h"
#include "alerts/ui/informuser_main.h"
#include "alerts/ui/songNotify_main.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class NotificationDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("r.ini")};
    QString listFile = dir.filePath("tavloxslist.txt");
    std::unique_ptr<TSongAlerts> alerts = std::make_unique<TSongAlerts>(reg, listFile);
    TSongNotification dialog;
    QStringList asked;
    bool answer = true;
    // Attach hands the dialog a question function that records each question's text in `asked` and
    // answers with `answer`, so a test sets the answer before a click and checks afterwards which
    // questions came up, in order.
    void SetUp() override {
        dialog.Attach(alerts.get(),
                      [this](const QString& text, const QString&, TPromptKind, TPromptButtons) {
                          asked << text;
                          return answer;
                      });
    }
    // Reads the list widget's texts in row order: what the dialog shows, which may differ from
    // what the alerts object holds until OK.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < dialog.SongList->count(); ++i)
            rows << dialog.SongList->item(i)->text();
        return rows;
    }
    // "<missing>" marks an absent or unreadable file, so it never compares equal to the empty file
    // an OK with no rows writes.
    QByteArray File() const {
        QFile f(listFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(NotificationDialog, ButtonsFollowTheEditTheSelectionAndTheCheckBox) {
    alerts->List.SetEntries({"ABBA", "Queen"});
    dialog.Fill();
    struct State {
        bool Add, Replace, Delete, List;
    };
    const auto now = [&] {
        return State{dialog.Add->isEnabled(), dialog.Replace->isEnabled(),
                     dialog.Delete->isEnabled(), dialog.SongList->isEnabled()};
    };
    const auto expect = [&](State want, const char* when) {
        const State got = now();
        EXPECT_EQ(got.Add, want.Add) << when;
        EXPECT_EQ(got.Replace, want.Replace) << when;
        EXPECT_EQ(got.Delete, want.Delete) << when;
        EXPECT_EQ(got.List, want.List) << when;
    };
    // Traced: nothing typed and nothing selected leaves all three buttons off; typing enables Add;
    // selecting a row adds Replace and Delete; emptying the edit keeps only Delete. So Delete
    // needs a selection, Replace needs a selection and text, Add needs text. Notify off disables
    // everything, the bitrate choices included.
    expect({false, false, false, true}, "opened");
    dialog.SongEdit->setText("Bowie");
    expect({true, false, false, true}, "text typed");
    dialog.SongList->setCurrentRow(1);
    expect({true, true, true, true}, "row selected");
    dialog.SongEdit->clear();
    expect({false, false, true, true}, "edit emptied");
    dialog.NotifyCheckBox->click(); // off
    expect({false, false, false, false}, "notify off");
    EXPECT_FALSE(dialog.BitratePlayable->isEnabled());
    EXPECT_FALSE(dialog.BitrateAll->isEnabled());
    // Clicking a row copies its text into the edit.
    dialog.NotifyCheckBox->click();
    // Notify is turned back on first, since while it is off the list is disabled. The dialog is
    // shown before the click so that the viewport receives the mouse event; row 1 is "Queen".
    const QRect queen = dialog.SongList->visualItemRect(dialog.SongList->item(1));
    dialog.show();
    QTest::mouseClick(dialog.SongList->viewport(), Qt::LeftButton, {}, queen.center());
    EXPECT_EQ(dialog.SongEdit->text(), "Queen");
}

TEST_F(NotificationDialog, AddIgnoresCaseDuplicatesAndAsksAboutShortWords) {
    alerts->List.SetEntries({"ABBA"});
    dialog.Fill();
    // "abba" repeats "ABBA" apart from case: it is dropped without a question, and the edit is
    // still emptied.
    dialog.SongEdit->setText("abba");
    dialog.AddClick();
    EXPECT_EQ(Rows(), QStringList({"ABBA"}));
    EXPECT_EQ(dialog.SongEdit->text(), "");
    EXPECT_TRUE(asked.isEmpty());
    // A short word: No keeps the edit and the list.
    answer = false;
    dialog.SongEdit->setText("REM");
    dialog.AddClick();
    EXPECT_EQ(asked, QStringList({TSongNotification::ShortWordQuestion}));
    EXPECT_EQ(Rows(), QStringList({"ABBA"}));
    EXPECT_EQ(dialog.SongEdit->text(), "REM");
    // Yes adds it; Enter in the edit is Add.
    answer = true;
    dialog.show();
    dialog.SongEdit->setFocus();
    QTest::keyClick(dialog.SongEdit, Qt::Key_Return);
    EXPECT_EQ(Rows(), QStringList({"ABBA", "REM"}));
    // Return in the focused edit runs Add, not the dialog's default button; the dialog staying
    // visible shows that it did not accept.
    EXPECT_TRUE(dialog.isVisible()); // the key went to Add, not to the dialog
    // Replace and Delete act on the selected row.
    dialog.SongList->setCurrentRow(1);
    dialog.SongEdit->setText("R.E.M.");
    dialog.ReplaceClick();
    dialog.SongList->setCurrentRow(0);
    dialog.DeleteClick();
    EXPECT_EQ(Rows(), QStringList({"R.E.M."}));
}

TEST_F(NotificationDialog, OkWritesTheListAndOptionsCancelKeepsThem) {
    dialog.Fill();
    // Before any save there is no list file, yet OK still writes one, empty.
    EXPECT_TRUE(Rows().isEmpty()); // no file yet
    dialog.OkClick();
    EXPECT_EQ(File(), ""); // OK with no rows writes an empty file

    alerts->List.SetEntries({"ABBA", "Queen"});
    ASSERT_TRUE(alerts->List.Save());
    dialog.Fill();
    dialog.SongList->setCurrentRow(0);
    dialog.DeleteClick();
    dialog.BitrateAll->click();
    dialog.NotifyCheckBox->click();
    // Cancel rolls back the list in memory and the options, and leaves the saved file as it was:
    // two CRLF lines, options {true, true}.
    dialog.CancelClick();
    EXPECT_EQ(alerts->List.Entries(), QStringList({"ABBA", "Queen"}));
    EXPECT_EQ(File(), "ABBA\r\nQueen\r\n");
    EXPECT_EQ(alerts->Options, (TNotifyOptions{true, true}));
    dialog.Fill(); // opening again shows the stored state
    EXPECT_EQ(Rows(), QStringList({"ABBA", "Queen"}));
    EXPECT_TRUE(dialog.BitratePlayable->isChecked());

    dialog.SongList->setCurrentRow(0);
    dialog.DeleteClick();
    dialog.BitrateAll->click();
    // BitrateAll gives options {true, false}; OK writes both the file and the registry, so a new
    // TSongAlerts on the same registry and file reads back one entry and those options.
    dialog.OkClick();
    EXPECT_EQ(File(), "Queen\r\n");
    EXPECT_EQ(alerts->List.Entries(), QStringList({"Queen"}));
    // The options are stored: a new start reads them.
    TSongAlerts restarted(reg, listFile);
    EXPECT_EQ(restarted.Options, (TNotifyOptions{true, false}));
    EXPECT_EQ(restarted.List.Entries(), QStringList({"Queen"}));
}

TEST_F(NotificationDialog, OpeningWhileDisconnectedAsksToConnectFirst) {
    int connects = 0;
    dialog.ChatConnected = [] { return false; };
    dialog.ConnectChat = [&] { ++connects; };
    // Answering No to the connect question returns false without connecting and without showing
    // the dialog.
    answer = false;
    EXPECT_FALSE(dialog.OpenFromButton());
    EXPECT_EQ(asked, QStringList({TSongNotification::ConnectQuestion}));
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(dialog.isVisible());

    answer = true;
    asked.clear();
    bool shown = false;
    // OpenFromButton returns only after the dialog closes, so a zero-delay timer queued on the
    // dialog runs while it is open, records that it is visible and cancels it.
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.CancelClick();
    });
    EXPECT_TRUE(dialog.OpenFromButton());
    EXPECT_TRUE(shown);
    EXPECT_EQ(connects, 1);
    // With Yes, the chat is connected once and ConnectHint follows the question.
    EXPECT_EQ(asked,
              QStringList({TSongNotification::ConnectQuestion, TSongNotification::ConnectHint}));
    // Connected: no question. The dialog opens where it was closed last.
    asked.clear();
    dialog.ChatConnected = [] { return true; };
    QTimer::singleShot(0, &dialog, [&] {
        dialog.move(140, 120);
        dialog.CancelClick();
    });
    EXPECT_TRUE(dialog.OpenFromButton());
    EXPECT_TRUE(asked.isEmpty());
    // A second dialog on the same alerts, with no question function, opens at the position where
    // the first one was cancelled, (140, 120): the position is not held by a single dialog object.
    TSongNotification again;
    again.Attach(alerts.get(), {});
    QPoint opened;
    QTimer::singleShot(0, &again, [&] {
        opened = again.pos();
        again.CancelClick();
    });
    again.Open();
    EXPECT_EQ(opened, QPoint(140, 120));
}

TEST(AlertPopup, ShowsTheAlertRunsItsLinksAndCountsDown) {
    const TSongAlert alert{ParseSongLine("\\genre\\rock\\server\\127.0.0.1:8801\\song\\Dancing "
                                         "Queen\\title\\Demo One\\bitrate\\128\\"),
                           "queen", 128};
    QPointer<TInformUser> popup = new TInformUser(alert, 48);
    QStringList links;
    int requests = 0;
    popup->OnLaunchLink = [&](const QString& link) { links << link; };
    popup->OnRequest = [&] { ++requests; };
    popup->show();
    EXPECT_EQ(popup->windowTitle(), "Sonavire Song Notification");
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    // The popup is built with 48 and an alert whose bitrate is 128; it shows "Quality: " and a
    // countdown that starts at 30.
    EXPECT_EQ(popup->labelBitRate->text(), "Quality: ");
    EXPECT_TRUE(popup->Result->text().contains("Dancing Queen"));
    EXPECT_TRUE(popup->Request->text().contains("queen"));
    EXPECT_EQ(popup->Time->text(), "30");

    popup->Listen->click();
    // Listen gives the play link and Title the showinfo link, both built from the alert's server
    // and station title, not from the emitted text; Request calls OnRequest instead of launching a
    // link.
    emit popup->Title->linkActivated("x");
    emit popup->Request->linkActivated("x");
    EXPECT_EQ(links, QStringList({"sonavire:`fieldcount`4`type`action`ip`hostname`0`play`"
                                  "127.0.0.1:8801`Demo One`",
                                  "sonavire:`fieldcount`4`type`action`ip`hostname`0`showinfo`"
                                  "127.0.0.1:8801`Demo One`"}));
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(popup); // Listen leaves it open

    // The countdown runs to 0 and then the popup goes.
    auto* timer = popup->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    // Setting the popup's single child timer to 1 ms runs the countdown out quickly; the QPointer
    // turning null shows that the popup deleted itself.
    timer->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 5000));

    // Cancel closes and deletes the popup at once, whatever its countdown length.
    QPointer<TInformUser> cancelled = new TInformUser(alert, 999);
    cancelled->show();
    cancelled->Cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.isNull(); }, 1000));
}

} // namespace
