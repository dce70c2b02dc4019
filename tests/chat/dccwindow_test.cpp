// Two "DCC Connection" windows on loopback (offscreen): a file sent and received, and a cancel
// from the sending window.

#include "chat/ui/dcc_main.h"
#include "rununtil.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DccWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray content;
    QString source;
    QStringList messages, questions;
    // Each test gets a 2 MiB file of seeded random bytes, named with a space so that the rename to
    // an underscore shows.
    void SetUp() override {
        content.resize(2 << 20);
        QRandomGenerator rng(9);
        for (char& c : content)
            c = char(rng.bounded(256));
        QFile f(dir.filePath("song file.mp3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        source = f.fileName();
    }
    // The file choice, save location, Confirm and ShowMessage hooks are replaced, so no dialog
    // opens. Questions and messages are recorded for the checks, and Confirm gives back the
    // scripted answer.
    void Script(Tdcc_form& form, bool answer = true) {
        form.ChooseFileToSend = [this] { return source; };
        form.ChooseWhereToSave = [this](const QString& proposed) {
            // The proposed name is the offered name as the receiver read it: upper case, with the
            // space turned into an underscore.
            EXPECT_TRUE(proposed.endsWith("/SONG_FILE.MP3")) << proposed.toStdString();
            return dir.filePath("saved.mp3");
        };
        form.Confirm = [this, answer](const QString& q) {
            questions << q;
            return answer;
        };
        form.ShowMessage = [this](const QString& caption, const QString& text) {
            messages << caption + ": " + text;
        };
    }
    static TDccOffer Offer(const QString& arguments) {
        // As the chat module reads it: the offer travels upper case.
        return ReadDccOffer("DCC", "SEND " + arguments).Offer.value_or(TDccOffer{});
    }
};

TEST_F(DccWindow, AFileGoesFromOneWindowToTheOther) {
    // The name given to each window is the other party. It shows in the file label and in the
    // question asked before receiving.
    Tdcc_form sending("bob"), receiving("ann");
    Script(sending);
    Script(receiving);
    // StartSending returns the offer arguments. It returns an empty string on failure, and the
    // reason then goes to messages.
    const QString arguments = sending.StartSending("127.0.0.1");
    ASSERT_FALSE(arguments.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(sending.isVisible());
    EXPECT_EQ(sending.filelabel->text(), "File: " + source + " (bob)");
    receiving.StartReceiving(Offer(arguments));
    // Receiving asks Confirm first, and the question names the sender and the file.
    EXPECT_TRUE(questions.value(0).startsWith("ann wants to send you SONG_FILE.MP3\r\n"));
    ASSERT_TRUE(
        RunUntil([&] { return sending.Transfer().Done() && receiving.Transfer().Done(); }, 30000));
    EXPECT_EQ(sending.status->text(), "Done Sending");
    EXPECT_EQ(receiving.status->text(), "Done Receiving");
    EXPECT_EQ(receiving.close_butt->text(), "Close");
    // Both labels must show the finished state: all bytes at 100% and no time remaining.
    EXPECT_TRUE(receiving.speed->text().startsWith(QString("%1 of %1 (100%)").arg(content.size())));
    EXPECT_TRUE(receiving.time->text().startsWith("0:00 remaining "))
        << receiving.time->text().toStdString();
    QFile saved(dir.filePath("saved.mp3"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), content);
    if (qEnvironmentVariableIsSet("SONAVIRE_SHOT"))
        receiving.grab().save(qEnvironmentVariable("SONAVIRE_SHOT"));
    // Done: closing asks nothing.
    questions.clear();
    // A finished transfer closes without asking Confirm and without any message.
    receiving.close();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(DccWindow, CancellingTheSendingWindowAsksAndTheReceiverIsTold) {
    Tdcc_form sending("bob"), receiving("ann");
    Script(sending);
    Script(receiving);
    receiving.StartReceiving(Offer(sending.StartSending("127.0.0.1")));
    // Waiting for the first bytes makes the cancel land in the middle of the transfer.
    ASSERT_TRUE(RunUntil([&] { return receiving.Transfer().Transferred() > 0; }, 10000));
    // "No" keeps the transfer going.
    sending.Confirm = [](const QString&) { return false; };
    sending.close_butt->click();
    // Answering no leaves the window open and the transfer running.
    EXPECT_TRUE(sending.isVisible());
    EXPECT_FALSE(sending.Transfer().Done());
    sending.Confirm = [](const QString&) { return true; };
    sending.close_butt->click();
    EXPECT_FALSE(sending.isVisible());
    ASSERT_TRUE(RunUntil([&] { return receiving.Transfer().Done(); }, 10000));
    // The receiver reports the sender's close through ShowMessage under the "Error" caption. It
    // hides its window and keeps the ".part" file.
    EXPECT_EQ(messages, QStringList{"Error: Sender closed file transfer"});
    EXPECT_FALSE(receiving.isVisible());
    EXPECT_TRUE(QFile::exists(dir.filePath("saved.mp3.part")));
}

TEST_F(DccWindow, DecliningAnOfferConnectsNowhere) {
    Tdcc_form receiving("ann");
    Script(receiving, false);
    // Confirm answers no here. The window never shows, no file is created, and the port in the
    // offer is never used.
    receiving.StartReceiving(TDccOffer{"X.TXT", "127.0.0.1", 9, 10, true});
    EXPECT_FALSE(receiving.isVisible());
    EXPECT_FALSE(QFile::exists(dir.filePath("saved.mp3")));
}

} // namespace
