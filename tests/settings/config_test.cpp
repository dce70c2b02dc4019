// The Configuration dialog under the offscreen platform: OK and Cancel with the settings
// store, the player search, and what OK and the dialog's own changes reach in the main window.

#include "browser/stationbrowser.h"
#include "core/ui/skincolours.h"
#include "platform/registry.h"
#include "service/ui/update_main.h"
#include "settings/playersearch.h"
#include "settings/settingsstore.h"
#include "settings/ui/config_main.h"
#include "shell/appcontext.h"
#include "shell/ui/qzmp3_main.h"
#include "skins/currentskin.h"
#include "skins/skinfiles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString MakeProgram(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

class ConfigDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TRegistry> reg;
    std::unique_ptr<TSettingsStore> settings;
    QStringList asked;
    bool answer = false; // the answer to every question
    TPrompt prompt = [this](const QString& text, const QString&, TPromptKind, TPromptButtons) {
        asked << text;
        return answer;
    };
    void SetUp() override {
        reg = std::make_unique<TRegistry>(dir.filePath("registry.ini"));
        settings = std::make_unique<TSettingsStore>(*reg);
    }
    // The stored values, as a new start reads them.
    TDialogValues Stored() const {
        TRegistry again(dir.filePath("registry.ini"));
        return TSettingsStore(again).Values;
    }
};

TEST_F(ConfigDialog, OkStoresPlayerAndAsksTheTwoQuestions) {
    const QString mpv = MakeProgram(dir.filePath("players/bin/mpv"));
    const QString other = MakeProgram(dir.filePath("players/other.exe.sh"));
    struct Case {
        const char* Name;
        QString Player, Nick;
        bool Answer;
        QString Stored;
        QStringList Questions;
        bool StaysOpen;
    };
    const QString notFound =
        "The specified MP3 player was not found.\r\nDo you want to change the directory?";
    const QString noNick = "You did not enter a nickname, would you like to?";
    const Case cases[] = {
        {"folder gets a separator",
         dir.filePath("players/bin"),
         "ann",
         false,
         dir.filePath("players/bin") + "/",
         {},
         false},
        {"program file unchanged", other, "ann", false, other, {}, false},
        {"missing player, Yes",
         dir.filePath("nothing"),
         "ann",
         true,
         dir.filePath("nothing"),
         {notFound},
         true},
        {"missing player, No",
         dir.filePath("nothing"),
         "ann",
         false,
         dir.filePath("nothing"),
         {notFound},
         false},
        {"folder without the player",
         dir.filePath("players"),
         "ann",
         false,
         dir.filePath("players") + "/",
         {notFound},
         false},
        {"empty nick, Yes", mpv, "", true, mpv, {noNick}, true},
        {"empty nick, No", mpv, " ", false, mpv, {noNick}, false},
    };
    for (const Case& c : cases) {
        Tconfig_form form(*settings, prompt);
        form.show();
        asked.clear();
        answer = c.Answer;
        form.program_dir->setText(c.Player);
        form.nick->setText(c.Nick);
        form.OkClick();
        EXPECT_EQ(asked, c.Questions) << c.Name;
        EXPECT_EQ(form.isVisible(), c.StaysOpen) << c.Name;
        // Saved in every case, also when the dialog stays open.
        EXPECT_EQ(Stored().program_dir, c.Stored) << c.Name;
        EXPECT_EQ(Stored().nick, c.Nick.trimmed()) << c.Name;
    }
}

TEST_F(ConfigDialog, CancelRestoresTheStoredValues) {
    settings->Values.nick = "before";
    settings->Values.useproxies = true;
    settings->Values.proxyaddr = "127.0.0.1";
    settings->SaveDialogValues();
    Tconfig_form form(*settings, prompt);
    int previews = 0;
    TDialogValues lastPreview;
    form.OnPreview = [&](const TDialogValues& v) {
        ++previews;
        lastPreview = v;
    };
    form.show();
    EXPECT_TRUE(form.proxybox->isEnabled());
    form.nick->setText("after");
    form.useproxies->setChecked(false);
    EXPECT_FALSE(form.proxybox->isEnabled());
    form.use_taskbar->setChecked(true);
    EXPECT_TRUE(lastPreview.use_taskbar); // shown at once
    form.CancelClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(settings->Values.nick, "before");
    EXPECT_TRUE(settings->Values.useproxies);
    EXPECT_FALSE(lastPreview.use_taskbar); // and taken back
    EXPECT_EQ(Stored().nick, "before");
    form.show();
    EXPECT_EQ(form.nick->text(), "before");
    EXPECT_TRUE(form.useproxies->isChecked());
}

TEST_F(ConfigDialog, ProxyBoxesAndTheirMessage) {
    Tconfig_form form(*settings, prompt);
    form.show();
    form.httpmotdbutt->setChecked(false);
    form.udpmotdbutt->setChecked(true);
    form.useproxies->setChecked(true);
    EXPECT_TRUE(form.proxybox->isEnabled());
    EXPECT_TRUE(form.httpmotdbutt->isChecked());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("configure your player")) << asked[0].toStdString();
    form.udpmotdbutt->setChecked(true);
    form.usesocksproxies->setChecked(true);
    EXPECT_TRUE(form.socksproxybox->isEnabled());
    EXPECT_TRUE(form.httpmotdbutt->isChecked());
    form.usesocksproxies->setChecked(false);
    EXPECT_FALSE(form.socksproxybox->isEnabled());
    EXPECT_EQ(form.proxyport->maxLength(), 5);
    EXPECT_EQ(form.age->maxLength(), 2);
}

TEST_F(ConfigDialog, AboutBox) {
    Tconfig_form form(*settings, prompt);
    form.AboutClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Sonavire\r\n\r\nVersion 100126\r\n" + settings->Const.website +
                            "\r\n\r\nSystem = 100%\rUser = 100%\rGDI = 100%");
}

TEST(PlayerSearch, FindsTheFirstFolderAndCanBeCancelled) {
    QTemporaryDir dir;
    const QString deep = dir.filePath("tree/a/b/c");
    MakeProgram(deep + "/mpv");
    QFile notProgram(dir.filePath("path1/mpv")); // not executable: not a player
    QDir().mkpath(dir.filePath("path1"));
    notProgram.open(QIODevice::WriteOnly);
    notProgram.close();
    MakeProgram(dir.filePath("path2/mpv"));
    EXPECT_TRUE(PlayerFound(dir.filePath("path2")));
    EXPECT_TRUE(PlayerFound(dir.filePath("path2/mpv")));
    EXPECT_FALSE(PlayerFound(dir.filePath("path1")));
    EXPECT_FALSE(PlayerFound(dir.filePath("nothing")));

    TPlayerSearch search;
    QString found = "unset";
    bool wasCancelled = false;
    search.OnDone = [&](const QString& folder, bool cancelled) {
        found = folder;
        wasCancelled = cancelled;
    };
    const auto run = [&](const TSearchPlan& plan) {
        found = "unset";
        search.Start(plan);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !search.Running(); }, 10000));
    };
    run({{dir.filePath("path1"), dir.filePath("path2")}, {dir.filePath("tree")}});
    EXPECT_EQ(found, dir.filePath("path2"));
    run({{dir.filePath("path1")}, {dir.filePath("tree")}});
    EXPECT_EQ(found, QDir::cleanPath(deep));
    run({{}, {dir.filePath("nowhere"), dir.filePath("path1")}});
    EXPECT_EQ(found, "");
    EXPECT_FALSE(wasCancelled);

    // Cancelled: the answer comes at once, and a late result is dropped.
    search.Start({{}, {"/usr"}});
    search.Cancel();
    EXPECT_TRUE(wasCancelled);
    EXPECT_EQ(found, "");
    found = "after";
    QTest::qWait(100);
    EXPECT_EQ(found, "after");

    const TSearchPlan plan = PlayerSearchPlan("/usr/bin::/usr/bin:/opt/x", "/home/ann");
    EXPECT_EQ(plan.Folders, QStringList({"/usr/bin", "/opt/x"}));
    EXPECT_TRUE(plan.Trees.contains("/home/ann/.local"));
}

TEST_F(ConfigDialog, FindButtonTwiceStopsTheSearch) {
    Tconfig_form form(*settings, prompt);
    form.show();
    form.program_dir->setText("old");
    form.SearchPathOverride = [] { return QStringList{"/usr"}; };
    form.dirfind_butt->click();
    EXPECT_EQ(form.program_dir->text(), ""); // cleared while it searches
    form.dirfind_butt->click();
    EXPECT_FALSE(form.SearchRunning());
    EXPECT_EQ(form.program_dir->text(), "");
    EXPECT_TRUE(asked.isEmpty()); // no "not found" for a search the user stopped

    const QString folder = QFileInfo(MakeProgram(dir.filePath("bin/mpv"))).absolutePath();
    form.SearchPathOverride = [folder] { return QStringList{folder}; };
    form.dirfind_butt->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.SearchRunning(); }, 10000));
    EXPECT_EQ(form.program_dir->text(), folder);
}

TEST_F(ConfigDialog, TheUpdatersConfigureButtonOpensWhatItIsGiven) {
    Tupdate_form updater(settings.get(), prompt);
    EXPECT_FALSE(updater.configure_butt->isEnabled());
    int opened = 0;
    updater.SetConfigure([&] { ++opened; });
    EXPECT_TRUE(updater.configure_butt->isEnabled());
    updater.configure_butt->click();
    EXPECT_EQ(opened, 1);
    updater.SetConfigure({});
    EXPECT_FALSE(updater.configure_butt->isEnabled());
    updater.configure_butt->click();
    EXPECT_EQ(opened, 1);
}

// The dialog as the main window opens it: what OK and the dialog's own changes reach.
class ConfigInMainWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList asked;
    std::unique_ptr<TAppContext> app;
    std::unique_ptr<Tqzmp3_form> form;
    void SetUp() override {
        const QString skins = dir.filePath("skins");
        WriteSkinFolder(skins + "/default",
                        {{"skin.ini", "[colors]\nprimarycolor=$112233\n[Tags]\nversion=2\n"},
                         {"help.bmp", BmpBytes(ShapedImage({16, 16}, 2))}});
        WriteSkinFolder(skins + "/dark",
                        {{"skin.ini", "[colors]\nprimarycolor=$332211\ntertiarycolor=$010203\n"
                                      "[Tags]\nversion=2\n"}});
        WriteSkinFolder(skins + "/old", {{"skin.ini", "[Tags]\nversion=1\n"}});
        app = std::make_unique<TAppContext>(dir.filePath("registry.ini"), dir.path());
        form = std::make_unique<Tqzmp3_form>(
            *app, Tqzmp3_form::TOptions{
                      [this](const QString& text, const QString&, TPromptKind, TPromptButtons) {
                          asked << text;
                          return false;
                      },
                      QtRuntimeProbe(), false});
        form->FormCreate();
        form->show();
    }
    // Opens the dialog, lets `edit` work on it, then presses `finish` on it.
    void InDialog(const std::function<void(Tconfig_form&)>& edit, bool ok) {
        QTimer::singleShot(0, form.get(), [this, edit, ok] {
            Tconfig_form& dialog = *form->ConfigForm();
            edit(dialog);
            ok ? dialog.OkClick() : dialog.CancelClick();
        });
        form->ConfigureClick();
    }
};

TEST_F(ConfigInMainWindow, ProxyAndPingModeReachTheStationList) {
    TStationBrowser& browser = *form->Browser();
    EXPECT_EQ(browser.List.ProxyHost, "");
    InDialog(
        [](Tconfig_form& d) {
            d.nick->setText("ann");
            d.useproxies->setChecked(true);
            d.proxyaddr->setText("127.0.0.1");
            d.proxyport->setText("3128");
            d.tcppingbutt->setChecked(true);
        },
        true);
    EXPECT_EQ(browser.List.ProxyHost, "127.0.0.1");
    EXPECT_EQ(browser.List.ProxyPort, "3128");
    EXPECT_EQ(browser.List.PingMode, TPingMode::Off);
    InDialog([](Tconfig_form& d) { d.useproxies->setChecked(false); }, true);
    EXPECT_EQ(browser.List.ProxyHost, "");
}

TEST_F(ConfigInMainWindow, TrayIconAndColumnsFollowTheDialog) {
    ASSERT_FALSE(form->TrayIcon());
    InDialog(
        [this](Tconfig_form& d) {
            d.use_taskbar->setChecked(true);
            EXPECT_TRUE(form->TrayIcon()); // at once
            d.advanced_style->click();
        },
        false);
    EXPECT_FALSE(form->TrayIcon()); // Cancel takes it back
    EXPECT_EQ(app->Settings().Values.interfacestyle, 0);
    InDialog([](Tconfig_form& d) { d.use_taskbar->setChecked(true); }, true);
    EXPECT_TRUE(form->TrayIcon());
}

TEST_F(ConfigInMainWindow, SkinSwitchesWithoutRestartAndBadSkinsKeepTheOldLook) {
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x33, 0x22, 0x11));
    EXPECT_FALSE(form->help_butt->icon().isNull());
    QWidget other; // a window coloured like the others (chat, transfers, lists)
    ApplyPrimaryColours(other, app->Settings());
    InDialog(
        [this](Tconfig_form& d) {
            d.nick->setText("ann");
            d.skinpathbox->showPopup();
            QStringList listed;
            for (int i = 0; i < d.skinpathbox->count(); ++i)
                listed << d.skinpathbox->itemText(i);
            EXPECT_TRUE(listed.contains("dark"));
            EXPECT_FALSE(listed.contains("old"));
            d.skinpathbox->hidePopup();
            d.skinpathbox->setEditText("dark");
            d.skinpathbox->lineEdit()->editingFinished();
            // Every open window has the new colours before OK.
            EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
            EXPECT_EQ(form->genre_list->palette().color(QPalette::Base), QColor(3, 2, 1));
            d.skinpathbox->setEditText("old");
            d.skinpathbox->lineEdit()->editingFinished();
            EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
        },
        true);
    ASSERT_EQ(asked.size(), 1) << asked.join("\n").toStdString();
    EXPECT_TRUE(asked[0].contains("Skin version is too old")) << asked[0].toStdString();
    EXPECT_EQ(other.palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(app->Settings().Values.skinpathbox, "old"); // as typed; the look stays "dark"
    EXPECT_EQ(app->Skin().Skin()->Name, "dark");

    // Cancel goes back to the skin stored before the dialog opened.
    InDialog(
        [](Tconfig_form& d) {
            d.skinpathbox->setEditText("default");
            d.skinpathbox->lineEdit()->editingFinished();
        },
        false);
    EXPECT_EQ(app->Skin().Skin()->Name, "dark");
}

} // namespace
