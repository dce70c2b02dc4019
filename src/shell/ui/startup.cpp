/*
 * Creates the program's windows in a fixed order from a table of named steps, each a closure that
 * makes one window or module and wires it to those made before. CreateWindows makes the
 * application context if needed, runs each step and records the names that succeed. It reports a
 * failed step without stopping the later ones, except the process-exit exception, which
 * propagates. Afterwards it attaches the helpers to the main window, applies skin pictures, warns
 * about unwritable folders and may open player setup. WireChat ties the chat module's windows to
 * the main window's tabs; InstanceLine forwards lines from later starts.
 */
#include "startup.h"

#include "alerts/songalerts.h"
#include "alerts/ui/songNotify_main.h"
#include "browser/stationbrowser.h"
#include "browser/ui/addgenre_main.h"
#include "browser/ui/manualconnect_main.h"
#include "chat/channelnames.h"
#include "chat/chatmod_main.h"
#include "chat/ui/channellist_main.h"
#include "chat/ui/chat_main.h"
#include "chat/ui/dcc_main.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/ui/basedialog.h"
#include "core/ui/skincolours.h"
#include "player/ui/player_main.h"
#include "qzmp3_main.h"
#include "service/ui/update_main.h"
#include "settings/playersearch.h"
#include "settings/settingsstore.h"
#include "shell/appcontext.h"
#include "shell/startupchecks.h"
#include "skins/currentskin.h"
#include "skins/ui/skinglyphs.h"
#include "splash_main.h"
#include "tip_main.h"

#include <QApplication>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

TStartup::TStartup(QString registryFile, TPrompt prompt, TDependencyProbe dependencies)
    : FRegistryFile(std::move(registryFile)), FPrompt(std::move(prompt)),
      FDependencies(std::move(dependencies)) {
    // Player setup opens the main window's configuration dialog and dereferences MainForm, so
    // CreateWindows calls it only when MainForm exists and the callback is set.
    PlayerSetup = [this] { MainForm->ConfigureClick(); };
    // The order matters: later steps use what earlier ones made (chat wiring needs MainForm, the
    // channel list needs ChatModule, the notification attaches to MainForm). Each step checks for
    // null because an earlier step may have thrown and been skipped.
    Steps = {
        {"Tqzmp3_form",
         [this] {
             // The options are the prompt, the dependency probe, protocol registration on and the
             // web-control factory; FormCreate may throw EProcessExit, which CreateWindows
             // rethrows.
             MainForm = std::make_unique<Tqzmp3_form>(
                 *App, Tqzmp3_form::TOptions{FPrompt, FDependencies, true, WebControls});
             MainForm->FormCreate();
         }},
        {"TChatModule",
         [this] {
             ChatModule = std::make_unique<TChatModule>(&App->Settings());
             // WireChat runs only with a main window, since the callbacks it installs reach
             // MainForm's tabs.
             if (MainForm)
                 WireChat();
             if (App->Alerts())
                 ChatModule->AddSongListener(App->Alerts());
             // Received offers open a transfer window each, owned by the main window.
             ChatModule->OnFileOffer = [this](const QString& peer, const TDccOffer& offer) {
                 // The main window is the parent and the window deletes itself on close, so
                 // nothing else has to free it.
                 auto* form = new Tdcc_form(peer, MainForm.get());
                 form->setAttribute(Qt::WA_DeleteOnClose);
                 ApplyPrimaryColours(*form, App->Settings());
                 form->StartReceiving(offer);
             };
         }},
        {"Tmp3splash_form",
         [this] { Splash = std::make_unique<Tmp3splash_form>(&App->Settings()); }},
        {"Tchannellist_form",
         [this] {
             ChannelList = std::make_unique<Tchannellist_form>();
             ApplyPrimaryColours(*ChannelList, App->Settings());
             // Without a chat module the channel list is made but left unconnected.
             if (ChatModule) {
                 ChannelList->Client = &ChatModule->IRCClient1;
                 ChatModule->SetChannelListView(ChannelList.get());
             }
         }},
        {"Ttip_form",
         [this] {
             Tips = std::make_unique<Ttip_form>(&App->Settings());
             if (MainForm)
                 QObject::connect(MainForm.get(), &Tqzmp3_form::HelpRequested, Tips.get(),
                                  &Ttip_form::ShowTips);
         }},
        {"Taddgenre_form",
         [this] {
             AddGenre = std::make_unique<Taddgenre_form>();
             ApplyPrimaryColours(*AddGenre, App->Settings());
         }},
        {"Tupdate_form", [this] { Updater = std::make_unique<Tupdate_form>(); }},
        {"Tplayer_form", [this] { Player = std::make_unique<Tplayer_form>(&App->Settings()); }},
        {"Tmanualconnect_form",
         [this] {
             ManualConnect = std::make_unique<Tmanualconnect_form>();
             ApplyPrimaryColours(*ManualConnect, App->Settings());
         }},
        {"TBaseDialog", [this] { BaseDialog = std::make_unique<TBaseDialog>(); }},
        {"TSongNotification",
         [this] {
             SongNotification = std::make_unique<TSongNotification>();
             ApplyPrimaryColours(*SongNotification, App->Settings());
             SongNotification->Attach(App->Alerts(), FPrompt);
             // Both closures look at ChatModule at call time, so the dialog still works when the
             // chat step failed.
             SongNotification->ChatConnected = [this] {
                 return ChatModule && ChatModule->IRCClient1.Connected();
             };
             SongNotification->ConnectChat = [this] {
                 if (ChatModule)
                     ChatModule->ConnectChat();
             };
             if (MainForm)
                 MainForm->AttachNotification(SongNotification.get());
         }},
    };
}

TStartup::~TStartup() = default;

void TStartup::WireChat() {
    TChatModule& module = *ChatModule;
    // prepare gives a chat window the module's client, the settings, colours and skin pictures,
    // and installs its three callbacks; it serves the first window and, copied into CreateView,
    // each later one. The callbacks hold a reference to *ChatModule, so the module must outlive
    // the windows.
    const auto prepare = [this, &module](Tchat_form* form) {
        form->Client = &module.IRCClient1;
        form->Module = &module;
        form->Settings = &App->Settings();
        ApplyPrimaryColours(*form, App->Settings());
        ApplySkinPictures(*form, App->Skin());
        form->OnSendFile = [&module, form](const QString& nick) {
            auto* transfer = new Tdcc_form(nick, form);
            transfer->setAttribute(Qt::WA_DeleteOnClose);
            ApplyPrimaryColours(*transfer, *form->Settings);
            // The offer names the address our chat connection leaves from.
            const QString offer = transfer->StartSending(module.IRCClient1.Socket().LocalAddr());
            // An empty offer means sending did not start, so no CTCP query is sent.
            if (!offer.isEmpty())
                module.IRCClient1.SendCTCPQuery(nick, "DCC SEND", offer);
        };
        // A window already among the tabs is left alone; otherwise it becomes the last page,
        // titled by its window title, and is made current.
        form->OnDockBack = [this](Tchat_form* window) {
            if (MainForm->tabs->indexOf(window) >= 0)
                return; // docked already
            window->setParent(MainForm->tabs, Qt::Widget);
            MainForm->tabs->addTab(window, window->windowTitle());
            MainForm->tabs->setCurrentWidget(window);
        };
        form->OnChannelListWanted = [this] {
            if (ChannelList) {
                ChannelList->show();
                ChannelList->raise();
            }
        };
    };
    // The start-up window, in the main window's Chat tab; its channel is the one auto-joins
    // replace.
    Tchat_form* first = MainForm->ChatForm();
    prepare(first);
    first->chanlock_butt->setChecked(false);
    first->SetCaption("Chat (No Channel)");
    module.RegisterChatWindow(first);
    // Each further channel gets a window of its own, a page beside it.
    module.CreateView = [this, prepare]() -> IChatView* {
        // Parented to the tabs and returned as the module's new view.
        auto* form = new Tchat_form(MainForm->tabs);
        prepare(form);
        MainForm->tabs->addTab(form, "Chat");
        return form;
    };
    // A double click on a chat page's tab floats it as a window of its own.
    QObject::connect(MainForm->tabs->tabBar(), &QTabBar::tabBarDoubleClicked, MainForm.get(),
                     [this](int index) {
                         // Only chat pages float; the other pages cast to null and stay in place.
                         auto* form = qobject_cast<Tchat_form*>(MainForm->tabs->widget(index));
                         if (!form)
                             return;
                         MainForm->tabs->removeTab(index);
                         // The Window flag makes it top-level while the main window remains its
                         // parent, so it is freed with it and OnDockBack can put it back.
                         form->setParent(MainForm.get(), Qt::Window); // still owned
                         form->show();
                     });
    // Genre and station chat: joined through the module (the first unlocked window's channel is
    // left); a station's chat brings its page forward.
    TStationBrowser* browser = MainForm->Browser();
    browser->OnJoinChannel = [&module](const QString& channel) { module.JoinChannel(channel); };
    browser->OnJoinStationChat = [this, &module](const TStationInfo& station) {
        module.JoinChannel(StationChannelName(station));
        // Only a current view that is a Tchat_form can be made the current page.
        if (auto* current = dynamic_cast<Tchat_form*>(module.Current))
            MainForm->tabs->setCurrentWidget(current);
    };
    // An untrusted chat server certificate: the user decides, once per server.
    module.OnAcceptCertificate = [this](const QString& message) {
        // The answer to the OK/Cancel warning is the callback's result.
        return FPrompt(message +
                           "\r\n\r\nAccept this certificate for this chat server from now on?",
                       Res::ApplicationTitle, TPromptKind::Warning, TPromptButtons::OkCancel);
    };
    // "Connect to chat on startup": once the message loop runs and the main window is up.
    if (App->Settings().Values.chatconnect)
        QTimer::singleShot(0, &module, [&module] { module.ConnectChat(); });
    // A zero-delay shot runs once the message loop starts; with the module as context, it is
    // dropped if the module is destroyed first.
    module.DestroyView = [this](IChatView* view) {
        if (auto* form = dynamic_cast<Tchat_form*>(view)) {
            // A floated window has index -1, which removeTab ignores; deleteLater frees it either
            // way after pending events.
            MainForm->tabs->removeTab(MainForm->tabs->indexOf(form));
            form->deleteLater();
        }
    };
}

void TStartup::CreateWindows() {
    // The context is made once; a second call reuses it but runs every step again, replacing the
    // windows.
    if (!App) {
        App = std::make_unique<TAppContext>(FRegistryFile, DataDir);
        // A console set before this call is moved into the context.
        if (Console)
            App->SetConsole(std::move(Console));
    }
    for (const TStep& step : Steps) {
        try {
            step.Create();
            // Only steps that returned without throwing are listed in Created.
            Created << step.Name;
        } catch (const EProcessExit&) {
            // EProcessExit passes through so the dependency check can end the process; other
            // errors are reported and the next step still runs.
            throw;
        } catch (const EError& e) {
            HandleStartupException(e.Message());
        } catch (const std::exception& e) {
            HandleStartupException(QString::fromLocal8Bit(e.what()));
        }
    }
    // Runs after all steps, passing null for any helper whose step failed.
    if (MainForm)
        MainForm->Attach(AddGenre.get(), ManualConnect.get(), Player.get());
    // The windows made after the main window take the skin's button pictures.
    if (App)
        for (QWidget* window : QApplication::topLevelWidgets())
            ApplySkinPictures(*window, App->Skin());
    // Said once, at start: a settings or data folder that cannot be written.
    if (const QString problem =
            UnwritableFoldersText({QFileInfo(FRegistryFile).absolutePath(), App->DataDir()});
        MainForm && !problem.isEmpty())
        FPrompt(problem, Res::ApplicationTitle, TPromptKind::Warning, TPromptButtons::Ok);
    // Player setup runs only with a main window and a set callback, when the settings say a player
    // is needed, with PlayerFound as the test for each path.
    if (MainForm &&
        App->Settings().PlayerSetupNeeded([](const QString& p) { return PlayerFound(p); }) &&
        PlayerSetup)
        PlayerSetup();
}

void TStartup::HandleStartupException(const QString& message) {
    const auto showBox = [&] {
        // The box joins two resource strings and the message.
        FPrompt(Res::S65204 + Res::S65249 + message, Res::ErrorCaption, TPromptKind::Error,
                TPromptButtons::Ok);
    };
    // Without a main window the error is shown and nothing more.
    if (!MainForm) {
        showBox();
        return;
    }
    const TFileVersion& r = FDependencies.ControlsRequired;
    // The controls' version is compared with the four-part required version r[0]..r[3]; when it
    // meets it, the error is an ordinary one and is only shown.
    if (CheckFileVersion(FDependencies.ControlsVersion(), r[0], r[1], r[2], r[3])) {
        showBox();
        return;
    }
    // The libraries are too old: creating the main window again reaches the dependency
    // check, which offers the download and ends the process.
    MainForm->FormCreate();
}

void TStartup::InstanceLine(const QByteArray& line) {
    // Lines arriving before the main window exists are dropped; the exact bytes "show" bring it
    // forward, anything else is decoded as UTF-8 and handled as a macro.
    if (!MainForm)
        return;
    if (line == "show")
        MainForm->BringToFront();
    else
        MainForm->HandleMacro(QString::fromUtf8(line));
}
