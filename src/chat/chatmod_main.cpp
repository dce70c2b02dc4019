#include "chatmod_main.h"

#include "core/error.h"
#include "core/trace.h"
#include "settings/settingsstore.h"

#include <QRandomGenerator>
#include <algorithm>

const QString TChatModule::SongChannel = QStringLiteral("#svstu");
const QString TChatModule::QuitMessage = QStringLiteral("http://127.0.0.1:8740/ -- be there");

TChatModule::TChatModule(TSettingsStore* settings, QObject* owner)
    : QObject(owner), FSettings(settings) {
    disconnecttimer.setInterval(100);
    disconnecttimer.setSingleShot(true);
    connect(&disconnecttimer, &QTimer::timeout, this, [this] { DisconnectChat(true); });
    activetimer.setInterval(10000);
    activetimer.setSingleShot(true);
    connect(&activetimer, &QTimer::timeout, this, &TChatModule::ApplyPresence);

    if (FSettings) {
        TDialogValues& v = FSettings->Values;
        if (v.nick.isEmpty()) {
            v.nick = "Anon" + QString::number(QRandomGenerator::global()->bounded(10000));
            try {
                FSettings->SaveDialogValues(); // only the new nick differs from the file
            } catch (const EError& e) {
                ConsoleWrite(e.Message(), ErrOut);
            }
        }
        IRCClient1.Server = FSettings->Const.chatserver;
        QString nick = v.nick;
        nick.replace(u' ', u'_');
        IRCClient1.SetNick(nick);
        IRCClient1.AltNick = nick + "_";
        if (!v.realname.isEmpty())
            IRCClient1.RealName = QString(v.realname).replace(u' ', u'_');
        IRCClient1.Username = v.nick;
    }
    FSavedNick = IRCClient1.Nick();

    IRCClient1.OnConnect = [this](TIRCClient* c) {
        if (!FDestroying)
            c->Join(SongChannel);
    };
    IRCClient1.OnStateChange = [this](TIRCClient* c) {
        if (FDestroying || c->State() != TIRCState::stReady || !FSettings)
            return;
        const QString home = FSettings->Values.homechanneledit.trimmed();
        if (!home.isEmpty())
            c->Join(home);
        else if (!FSettings->Const.defaultchannel.isEmpty())
            c->Join(FSettings->Const.defaultchannel);
    };
    IRCClient1.OnMessage = [this](TIRCClient*, TUser*, TChannel* channel, const QString& text) {
        if (FDestroying || !channel || channel->Name() != SongChannel)
            return;
        ConsoleWrite(text, PerfOut);
        // A copy: a listener may register or leave while being told.
        const std::vector<ISongListener*> listeners = FListeners;
        for (ISongListener* l : listeners)
            if (std::find(FListeners.begin(), FListeners.end(), l) != FListeners.end())
                l->NewSong(text);
    };
    IRCClient1.OnStartChannelInfo = [this](TIRCClient*) {
        if (FChannelList && !FDestroying)
            FChannelList->StartChannelInfo();
    };
    IRCClient1.OnAddChannelInfo = [this](TIRCClient*, const QString& name, int count,
                                         const QString& topic) {
        if (FChannelList && !FDestroying)
            FChannelList->AddChannelInfo(name, count, topic);
    };
    IRCClient1.OnEndChannelInfo = [this](TIRCClient*) {
        if (FChannelList && !FDestroying)
            FChannelList->EndChannelInfo();
    };
    // CTCP queries: only file offers are the module's; the engine answers the rest itself.
    IRCClient1.OnCTCPQuery = [this](TIRCClient*, TUser* user, TChannel*, const QString& command,
                                    const QString& args, bool&) {
        const TDccOfferResult r = ReadDccOffer(command, args);
        if (!r.IsOffer || FDestroying)
            return;
        if (!r.Offer) {
            ConsoleWrite("File offer from " + user->Nick + " refused: " + r.Error, ErrOut);
            return;
        }
        if (r.Offer->Complete && OnFileOffer)
            OnFileOffer(user->Nick, *r.Offer);
    };
    IRCClient1.OnNicksInUse = [](TIRCClient* c, QString& nick) {
        nick = c->Nick() + QString::number(QRandomGenerator::global()->bounded(1000));
    };
    SetActive(false); // a user who never opens a chat window is away after 10 s
}

TChatModule::~TChatModule() {
    FDestroying = true;
    disconnecttimer.stop();
    activetimer.stop();
    if (IRCClient1.Connected())
        DisconnectChat(true);
}

void TChatModule::ConnectChat() {
    if (FSettings)
        FSettings->SetSocksProxy(IRCClient1.Socket());
    IRCClient1.Connect();
}

void TChatModule::DisconnectChat(bool force) {
    if (IRCClient1.State() == TIRCState::stReady)
        IRCClient1.Quit(QuitMessage);
    IRCClient1.Disconnect(force);
}

void TChatModule::SetActive(bool flag) {
    FWantActive = flag;
    if (FWantActive != FActive)
        activetimer.start();
}

void TChatModule::ApplyPresence() {
    activetimer.stop();
    if (FWantActive == FActive || !IRCClient1.Connected() ||
        (FSettings && FSettings->Values.noautoaway))
        return;
    FActive = FWantActive;
    if (FActive) {
        IRCClient1.SetNick(FSavedNick); // sends NICK; the server's echo changes it
    } else {
        FSavedNick = IRCClient1.Nick();
        if (!FSavedNick.contains(QLatin1String("[AWAY]")))
            IRCClient1.SetNick("[AWAY]" + FSavedNick);
    }
}

void TChatModule::AddSongListener(ISongListener* listener) {
    if (listener && std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TChatModule::RemoveSongListener(ISongListener* listener) {
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}
