/*
 * Tests TStartup, which creates the program's windows in a fixed sequence of steps. It also checks
 * the player program, the settings folder and the runtime libraries, and it reports problems
 * through an injected prompt rather than real message boxes. The fixture records every prompt as
 * "caption: text", answers each one with a settable bool and replaces the player setup dialog with
 * a counter. Later tests drive the finished main window: bringing it forward, taking a line from a
 * second instance, showing tips, joining chat channels on a loopback server and floating a chat
 * page.
 */
#include "chat/ui/chat_main.h"
#include "core/error.h"
#include "core/strings.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/startupchecks.h"
#include "shell/ui/qzmp3_main.h"
#include "shell/ui/startup.h"
#include "shell/ui/tip_main.h"
#include "skins/colours.h"

#include "browser/stationbrowser.h"
#include "platform/registry.h"
#include "platform/singleinstance.h"
#include <QFile>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <future>
#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    // Each test has its own folder for registry.ini and the data files.
    QTemporaryDir dir;
    QStringList boxes;
    // Returned by every prompt; the old-library test sets it to choose OK or Cancel.
    bool answer = true;
    // Ignores kind and buttons, so tests compare only caption and text.
    TPrompt prompt = [this](const QString& text, const QString& caption, TPromptKind,
                            TPromptButtons) {
        boxes << caption + ": " + text;
        return answer;
    };
    int playerSetups = 0;
    // Builds a TStartup on the fixture's registry file and prompt; the probe defaults to the
    // runtime the program is built against.
    std::unique_ptr<TStartup> make(TDependencyProbe probe = QtRuntimeProbe()) {
        auto startup = std::make_unique<TStartup>(dir.filePath("registry.ini"), prompt, probe);
        startup->DataDir = dir.path();
        // The player check's dialog would wait for a user.
        startup->PlayerSetup = [this] { ++playerSetups; };
        return startup;
    }
    static TDependencyProbe oldRuntime() {
        return {[] { return true; }, [] { return TFileVersion{4, 70, 0, 0}; }, {4, 70, 0, 0}};
    }
};

TEST_F(StartupTest, WindowsAreCreatedInTheirFixedOrder) {
    auto startup = make();
    startup->CreateWindows();
    // Created holds class names in the order the steps ran, eleven in all.
    EXPECT_EQ(startup->Created,
              (QStringList{"Tqzmp3_form", "TChatModule", "Tmp3splash_form", "Tchannellist_form",
                           "Ttip_form", "Taddgenre_form", "Tupdate_form", "Tplayer_form",
                           "Tmanualconnect_form", "TBaseDialog", "TSongNotification"}));
    // A plain start raises no prompt at all.
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_TRUE(startup->MainForm);
    ASSERT_TRUE(startup->App);
    // The main form and the app context must share one settings object, compared by address.
    EXPECT_EQ(&startup->App->Settings(), startup->MainForm->Settings());
    EXPECT_NE(startup->MainForm->ChatForm(), nullptr); // made by the main window itself
}

TEST_F(StartupTest, APlayerThatCannotBeFoundOpensTheConfigurationDialog) {
    // The inner block closes the registry and store before TStartup opens the same file; the
    // lambda returns how often the player setup ran.
    const auto start = [this](const QString& player) {
        {
            TRegistry reg(dir.filePath("registry.ini"));
            TSettingsStore s(reg);
            s.Values.program_dir = player;
            s.SaveDialogValues();
        }
        playerSetups = 0;
        auto startup = make();
        startup->CreateWindows();
        return playerSetups;
    };
    // A path that does not exist opens the setup once.
    EXPECT_EQ(start(dir.filePath("no-such-player")), 1);
    QFile program(dir.filePath("player"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    EXPECT_EQ(start(program.fileName()), 1); // not a program
    // Owner read and execute make the file pass, so the setup does not run.
    program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(start(program.fileName()), 0);
    EXPECT_EQ(start(dir.path()), 1); // a folder without the player in it
}

TEST_F(StartupTest, AnErrorWhileCreatingIsShownAndStartUpGoesOn) {
    auto startup = make();
    // Step 3 is the fourth in the order above, the channel list; its error is shown once under
    // "Error", and the other ten steps still run, the last one included.
    startup->Steps[3].Create = [] { throw EError("disk on fire"); };
    startup->CreateWindows();
    EXPECT_EQ(boxes,
              QStringList{"Error: Sonavire encountered an error while starting: disk on fire"});
    EXPECT_EQ(startup->Created.size(), 10);
    EXPECT_FALSE(startup->Created.contains("Tchannellist_form"));
    EXPECT_TRUE(startup->SongNotification);
}

// A settings folder that cannot be written is said once, at start (a plain file where the
// folder should be: nothing can be made in it, even as root); the program starts anyway.
TEST_F(StartupTest, ASettingsFolderThatCannotBeWrittenIsSaidOnceAtStart) {
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The registry file lies under the blocking file "config", so its folder cannot be created.
    auto startup = std::make_unique<TStartup>(dir.filePath("config/sonavire/registry.ini"), prompt,
                                              QtRuntimeProbe());
    // The data folder is separate and writable, so the message must name only the config folder.
    startup->DataDir = dir.filePath("data");
    startup->PlayerSetup = [] {};
    startup->CreateWindows();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains("cannot write to " + dir.filePath("config/sonavire")))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(dir.filePath("data")));
    EXPECT_TRUE(startup->MainForm);
    // A folder that can be written yields empty text.
    EXPECT_EQ(UnwritableFoldersText({dir.filePath("data")}), "");
}

TEST_F(StartupTest, AnErrorBeforeTheMainWindowExistsIsShownToo) {
    auto startup = make();
    // Step 0, the main window, throws a std::runtime_error rather than an EError, and its text is
    // still reported.
    startup->Steps[0].Create = [] { throw std::runtime_error("no main"); };
    startup->CreateWindows();
    EXPECT_EQ(boxes, QStringList{"Error: Sonavire encountered an error while starting: no main"});
}

TEST_F(StartupTest, OldLibrariesEndTheProcessWithTheSpecifiedCodes) {
    // Both answers end the process through EProcessExit: Cancel gives code 1, and OK runs the
    // updater and then gives code 0; the prompt text is the same each time.
    for (bool ok : {false, true}) {
        answer = ok;
        boxes.clear();
        auto startup = make(oldRuntime());
        // OK opens the updater as a modal dialog; close it as a user would.
        QTimer::singleShot(200, [] {
            if (auto* modal = QApplication::activeModalWidget())
                static_cast<QDialog*>(modal)->reject();
        });
        try {
            startup->CreateWindows();
            // Reaching this means CreateWindows returned normally, but the test requires the exit
            // exception.
            FAIL() << "the process was not ended";
        } catch (const EProcessExit& e) {
            EXPECT_EQ(e.Code(), ok ? 0 : 1);
        }
        EXPECT_EQ(boxes, QStringList{"Sonavire: " + Res::S65252});
    }
}

TEST_F(StartupTest, AnErrorWithOldLibrariesRunsTheMainWindowCreationAgain) {
    // The first creation passes; a later error then finds the old library and ends the process.
    bool old = false;
    // The version is read on every call, so flipping old turns a passing 9.0 into a failing 4.70.
    TDependencyProbe probe{[] { return true; },
                           [&old] {
                               return old ? TFileVersion{4, 70, 0, 0} : TFileVersion{9, 0, 0, 0};
                           },
                           {4, 70, 0, 0}};
    auto startup = make(probe);
    // Step 2 makes the library old and then throws; the error path checks again, finds the old
    // version and ends with code 1, so the plain error prompt never appears.
    startup->Steps[2].Create = [&old] {
        old = true;
        throw EError("splash failed");
    };
    answer = false;
    try {
        startup->CreateWindows();
        FAIL() << "the process was not ended";
    } catch (const EProcessExit& e) {
        EXPECT_EQ(e.Code(), 1);
    }
    EXPECT_EQ(boxes, QStringList{"Sonavire: " + Res::S65252});
}

TEST_F(StartupTest, ALaterStartBringsAHiddenOrMinimisedMainWindowForward) {
    auto startup = make();
    startup->CreateWindows();
    Tqzmp3_form& form = *startup->MainForm;
    // BringToFront must restore a minimised window and show a hidden one.
    form.showMinimized();
    form.BringToFront();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    form.hide(); // as in the tray
    form.BringToFront();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(StartupTest, ALinkHandedOverByALaterStartRunsInTheRunningProgram) {
    auto startup = make();
    startup->CreateWindows();
    // The test acts as the first instance: it claims the name and feeds each received line to
    // InstanceLine.
    TSingleInstance running(dir.filePath("instance"));
    ASSERT_EQ(running.Claim("show"), TSingleInstance::TClaim::Primary);
    running.OnMessage = [&](const QByteArray& line) { startup->InstanceLine(line); };
    // The later start blocks in its own thread, as the second process would.
    auto later = std::async(std::launch::async, [&] {
        TSingleInstance second(dir.filePath("instance"));
        return second.Claim(
            "sonavire:`fieldcount`4`type`action`ip`hostname`0`add`10.1.2.3:8100`Handed FM`");
    });
    // Polls the future while pumping Qt events, since a plain get() would block the event loop on
    // which the first instance receives the line.
    while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QTest::qWait(5);
    // Forwarded means the second start handed its line over instead of becoming primary.
    EXPECT_EQ(later.get(), TSingleInstance::TClaim::Forwarded);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return startup->MainForm->Browser()->Favorites.Contains("10.1.2.3:8100"); }, 3000));
    EXPECT_EQ(
        boxes.last(),
        "Sonavire: The following station has been added to your favorites menu.\r\nHanded FM");
}

TEST_F(StartupTest, TipsShowAfterTheMainWindowAndTheHelpButtonReopensThem) {
    auto startup = make();
    startup->CreateWindows();
    ASSERT_TRUE(startup->Tips);
    // Showing the main window is what lets the tips appear after it.
    startup->MainForm->show();
    // Shown once the start-up windows are up, so the main window does not cover them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup->Tips->isVisible(); }, 2000));
    EXPECT_TRUE(startup->Tips->windowFlags() & Qt::WindowStaysOnTopHint);
    // The second TStartup reads the same registry file, so turning tips off here carries over to
    // it.
    startup->Tips->showtips_box->setChecked(false);
    startup->Tips->close();
    QApplication::processEvents();
    EXPECT_FALSE(startup->Tips->isVisible());
    // The help button reopens the tips even after they were closed.
    startup->MainForm->help_butt->click();
    EXPECT_TRUE(startup->Tips->isVisible());
    startup->MainForm->close();

    // Not wanted at start-up: not shown, but the help button still opens them.
    auto again = make();
    again->CreateWindows();
    again->MainForm->show();
    QTest::qWait(100);
    EXPECT_FALSE(again->Tips->isVisible());
    again->MainForm->help_butt->click();
    EXPECT_TRUE(again->Tips->isVisible());
    again->MainForm->close();
}

TEST_F(StartupTest, ChatConnectsAtStartAndGenreAndStationChatJoinTheirChannels) {
    // A chat server stand-in on loopback, named by the "chatport" setting.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QStringList lines;
    QByteArray buffer;
    // Data from each connection is appended to buffer and cut at every CRLF; an incomplete tail
    // waits for more. With the buffer "JOIN #x\r\nUS", lines gains "JOIN #x" and "US" stays.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
            buffer += s->readAll();
            qsizetype nl;
            while ((nl = buffer.indexOf("\r\n")) >= 0) {
                lines << QString::fromUtf8(buffer.left(nl));
                buffer.remove(0, nl + 2);
            }
        });
    });
    {
        TRegistry reg(dir.filePath("registry.ini"));
        // The port is written before the start, so the chat connects to the loopback server.
        reg.WriteString(RegKeys::Product, "chatport", QString::number(server.serverPort()));
    }
    auto startup = make();
    startup->CreateWindows();
    startup->MainForm->show();
    // A USER line marks the chat's login; the start channel join is expected with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.filter("USER ").isEmpty(); }, 5000))
        << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("JOIN #svstu"));
    TStationInfo station;
    station.Address = "1.2.3.4";
    station.QueryPort = "8000";
    // The expected channel drops the bracketed part, and each of the two blanks left around it
    // becomes an underscore.
    station.Name = "Cool [Live365] Radio";
    startup->MainForm->Browser()->OnJoinStationChat(station);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.contains("JOIN #Cool__Radio(Kr)"); }, 5000))
        << lines.join(" | ").toStdString();
    // Finds the genre chat button by its "#" text.
    for (QToolButton* b : startup->MainForm->findChildren<QToolButton*>())
        if (b->text() == "#")
            b->click(); // the genre chat button, with "(All Servers)" chosen
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.contains("JOIN #Sonavire"); }, 5000))
        << lines.join(" | ").toStdString();
    startup->MainForm->close();
}

TEST_F(StartupTest, AChatPageFloatsOnADoubleClickAndDocksBackWhenClosed) {
    auto startup = make();
    startup->CreateWindows();
    Tqzmp3_form& main = *startup->MainForm;
    main.show();
    Tchat_form* chat = main.ChatForm();
    const int index = main.tabs->indexOf(chat);
    ASSERT_GE(index, 0);
    // Emitting the signal stands in for a real double-click on the tab.
    emit main.tabs->tabBar()->tabBarDoubleClicked(index);
    EXPECT_EQ(main.tabs->indexOf(chat), -1);
    EXPECT_TRUE(chat->isWindow());
    EXPECT_TRUE(chat->isVisible());
    // A line added while floating must survive docking; the last block is checked after closing.
    chat->AddLine({"kept while floating", Qt::black});
    // The floating window takes the skin's primary colour as its background.
    EXPECT_EQ(chat->palette().color(QPalette::Window),
              WinColour(startup->App->Settings().Colours.primarycolor));
    chat->close(); // a close request docks it back instead
    EXPECT_GE(main.tabs->indexOf(chat), 0);
    EXPECT_FALSE(chat->isWindow());
    EXPECT_EQ(chat->mainchat->document()->lastBlock().text(), "kept while floating");
    main.close();
}

} // namespace
