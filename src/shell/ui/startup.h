#pragma once
// Creates the long-lived windows in their fixed order and handles exceptions raised while
// they are created (the "encountered an error while starting" box).

#include "browser/ui/webcontrol.h"
#include "shell/startupchecks.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TAppContext;
class TChatModule;
class IConsoleSink;
class TBaseDialog;
class TSongNotification;
class Taddgenre_form;
class Tchannellist_form;
class Tmanualconnect_form;
class Tmp3splash_form;
class Tplayer_form;
class Tqzmp3_form;
class Ttip_form;
class Tupdate_form;

class TStartup {
public:
    struct TStep {
        QString Name;
        std::function<void()> Create;
    };

    TStartup(QString registryFile, TPrompt prompt, TDependencyProbe dependencies);
    ~TStartup();

    // Runs every step in order; an exception in one goes to HandleStartupException and the
    // next step runs. EProcessExit passes through.
    void CreateWindows();
    // The start-up exception handler.
    void HandleStartupException(const QString& message);
    // A line a later start handed over: "show" brings the main window forward; anything else
    // is a macro (a launch link).
    void InstanceLine(const QByteArray& line);

    std::vector<TStep> Steps; // in creation order; tests may replace one
    // Run after the windows are made when no player can be found: the Configuration dialog.
    std::function<void()> PlayerSetup;
    QString DataDir; // where the program keeps its files; empty: the usual place
    // The browser controls of the web panes; empty when the build has no web engine.
    TWebControlFactory WebControls;
    QStringList Created; // names of the steps that completed
    // The debug console, when there is one; the application object takes it.
    std::unique_ptr<IConsoleSink> Console;

    // The application object, made before the windows (and freed after them).
    std::unique_ptr<TAppContext> App;

    std::unique_ptr<Tqzmp3_form> MainForm;
    std::unique_ptr<TChatModule> ChatModule;
    std::unique_ptr<Tmp3splash_form> Splash;
    std::unique_ptr<Tchannellist_form> ChannelList;
    std::unique_ptr<Ttip_form> Tips;
    std::unique_ptr<Taddgenre_form> AddGenre;
    std::unique_ptr<Tupdate_form> Updater;
    std::unique_ptr<Tplayer_form> Player;
    std::unique_ptr<Tmanualconnect_form> ManualConnect;
    std::unique_ptr<TBaseDialog> BaseDialog;
    std::unique_ptr<TSongNotification> SongNotification;

private:
    // Chat windows and the chat module, tied together.
    void WireChat();

    QString FRegistryFile;
    TPrompt FPrompt;
    TDependencyProbe FDependencies;
};
