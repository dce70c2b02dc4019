/*
 * Connects the chat client's events to the chat windows and to the song announcements. The
 * constructor takes the nick and server from settings and installs the client's handlers, nearly
 * all of which do nothing once FDestroying is set. Windows register themselves; general lines go
 * to Current, and channel lines go to the window showing that channel. Lines on the song channel
 * from the announcer go to the song listeners instead of a window. Presence changes wait on a 10 s
 * timer and swap the nick with an [AWAY] prefix.
 */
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
    // ApplyPresence compares the wanted and applied states again when the timer fires, so a flip
    // and a flip back within 10 s sends nothing.
    activetimer.setInterval(10000);
    activetimer.setSingleShot(true);
    connect(&activetimer, &QTimer::timeout, this, &TChatModule::ApplyPresence);

    if (FSettings) {
        TDialogValues& v = FSettings->Values;
        if (v.nick.isEmpty()) {
            // An empty nick becomes "Anon" plus 0-9999 and is saved at once. A failed save is only
            // written to the console, and construction goes on.
            v.nick = "Anon" + QString::number(QRandomGenerator::global()->bounded(10000));
            try {
                FSettings->SaveDialogValues(); // only the new nick differs from the file
            } catch (const EError& e) {
                ConsoleWrite(e.Message(), ErrOut);
            }
        }
        // The chat server: the plain settings "chatserver" and "chatport" when given.
        const QString server = FSettings->ReadSetting("chatserver").trimmed();
        const QString port = FSettings->ReadSetting("chatport").trimmed();
        // A blank server setting falls back to the built-in server, and the port keeps the
        // client's default unless one is given.
        IRCClient1.Server = server.isEmpty() ? FSettings->Const.chatserver : server;
        if (!port.isEmpty())
            IRCClient1.Port = port;
        // "chattls" = "1": the connection is encrypted (servers use 6697 for it).
        IRCClient1.UseTls = FSettings->ReadSetting("chattls").trimmed() == "1";
        QString nick = v.nick;
        // Blanks become underscores in the nick, the alternative nick and the real name, but the
        // user name keeps the nick as entered.
        nick.replace(u' ', u'_');
        IRCClient1.SetNick(nick);
        IRCClient1.AltNick = nick + "_";
        if (!v.realname.isEmpty())
            IRCClient1.RealName = QString(v.realname).replace(u' ', u'_');
        IRCClient1.Username = v.nick;
    }
    // This is the nick ApplyPresence restores on becoming active; going away saves the current
    // nick over it.
    FSavedNick = IRCClient1.Nick();

    // Each connection joins the song channel. OnJoined ignores that channel, so it never gets a
    // window.
    IRCClient1.OnConnect = [this](TIRCClient* c) {
        if (!FDestroying)
            c->Join(SongChannel);
    };
    IRCClient1.OnStateChange = [this](TIRCClient* c) {
        if (FDestroying || c->State() != TIRCState::stReady || !FSettings)
            return;
        if (Current)
            Current->SetConnectPressed(true);
        // Once the client is ready, the home channel from the dialog is joined, or else the
        // built-in default, or else none.
        const QString home = FSettings->Values.homechanneledit.trimmed();
        if (!home.isEmpty())
            c->Join(home);
        else if (!FSettings->Const.defaultchannel.isEmpty())
            c->Join(FSettings->Const.defaultchannel);
    };
    IRCClient1.OnMessage = [this](TIRCClient*, TUser* user, TChannel* channel,
                                  const QString& text) {
        if (FDestroying)
            return;
        // Song channel lines never reach a window. Only the announcer's lines go to the listeners;
        // others are written to the console and dropped.
        if (channel && channel->Name() == SongChannel) {
            if (!FromAnnouncer(user, channel)) {
                ConsoleWrite("Not a song line: " + (user ? user->Nick() : QString()) +
                                 " is not the announcer",
                             PerfOut);
                return;
            }
            ConsoleWrite(text, PerfOut);
            // A copy: a listener may register or leave while being told.
            const std::vector<ISongListener*> listeners = FListeners;
            // Each listener is checked against the live list before being told. One removed by an
            // earlier listener is skipped, and one added meanwhile waits for the next song.
            for (ISongListener* l : listeners)
                if (std::find(FListeners.begin(), FListeners.end(), l) != FListeners.end())
                    l->NewSong(text);
            return;
        }
        if (channel)
            ToChannel(channel, ChatLines::Message(user->Nick(), text));
        else
            ToCurrent(ChatLines::PrivateMessage(user->Nick(), text));
    };
    IRCClient1.OnAction = [this](TIRCClient*, TUser* user, TChannel* channel, const QString& t) {
        if (!FDestroying && channel)
            ToChannel(channel, ChatLines::Action(user->Nick(), t));
    };
    IRCClient1.OnNotice = [this](TIRCClient*, TUser* user, TChannel* channel, const QString& t) {
        if (!FDestroying)
            ToCurrent(ChatLines::Notice(user->Nick(), channel ? channel->Name() : QString(), t));
    };
    IRCClient1.OnJoined = [this](TIRCClient*, TChannel* channel) {
        if (FDestroying || !channel || channel->Name() == SongChannel || channel->Name().isEmpty())
            return;
        IChatView* view = nullptr;
        // A single window showing no channel is reused; otherwise a new view is made, marked
        // connected and registered. With no CreateView, or when it returns null, the join is not
        // shown.
        if (FWindows.size() == 1 && !FWindows.front()->ViewChannel()) {
            view = FWindows.front();
        } else if (CreateView && (view = CreateView())) {
            view->SetConnectPressed(true);
            FWindows.push_back(view);
        }
        if (!view)
            return;
        view->SetCaption(channel->Name());
        view->ShowView();
        // The joined channel's window becomes Current, so private lines and notices go there.
        Current = view;
        view->SetViewChannel(channel);
        view->ShowLine(ChatLines::NowChatting(channel->Name()));
    };
    IRCClient1.OnParted = [this](TIRCClient*, TChannel* channel) {
        if (!FDestroying)
            Parted(channel);
    };
    IRCClient1.OnKicked = [this](TIRCClient*, TUser* kicker, TChannel* channel) {
        if (FDestroying)
            return;
        // The name is taken before Parted. The kick line then follows the "You have left" line in
        // whichever window Parted left as Current.
        const QString name = channel->Name();
        Parted(channel);
        ToCurrent(ChatLines::YouWereKicked(name, kicker->Nick(), kicker->Message()));
    };
    IRCClient1.OnJoin = [this](TIRCClient*, TUser* user, TChannel* channel) {
        // hidejoins hides joins and parts. Joins on the song channel are never shown, and parts
        // there find no window.
        if (!FDestroying && !(FSettings && FSettings->Values.hidejoins) &&
            channel->Name() != SongChannel)
            ToChannel(channel, ChatLines::Join(user->Nick(), channel->Name()));
    };
    IRCClient1.OnPart = [this](TIRCClient*, TUser* user, TChannel* channel, const QString&) {
        if (!FDestroying && !(FSettings && FSettings->Values.hidejoins))
            ToChannel(channel, ChatLines::Part(user->Nick(), channel->Name()));
    };
    IRCClient1.OnKick = [this](TIRCClient*, TUser* kicker, TUser* victim, TChannel* channel) {
        if (!FDestroying)
            ToChannel(channel, ChatLines::Kick(victim->Nick(), kicker->Nick(), victim->Message()));
    };
    IRCClient1.OnTopic = [this](TIRCClient*, TUser* user, TChannel* channel) {
        // Only a window showing that channel is told; the flag says whether a user set the topic.
        if (IChatView* view = FDestroying ? nullptr : FindChatWindow(channel))
            view->ShowTopicOf(user ? user->Nick() : QString(), user != nullptr);
    };
    IRCClient1.OnNoTopic = [this](TIRCClient*, TChannel* channel) {
        if (IChatView* view = FDestroying ? nullptr : FindChatWindow(channel))
            view->ShowTopicOf({}, false);
    };
    IRCClient1.OnSystem = [this](TIRCClient*, TUser*, const QString& keyword, const QString& t) {
        // Of the server's system texts, only these four keywords are shown, in Current.
        if (!FDestroying &&
            (keyword == "MOTD" || keyword == "LUSER" || keyword == "WHOIS" || keyword == "WELCOME"))
            ToCurrent(ChatLines::System(t));
    };
    IRCClient1.OnChannelUpdate = [this](TChannel* channel, TChannelUpdateType, TUser*, int) {
        if (IChatView* view = FDestroying ? nullptr : FindChatWindow(channel))
            view->RebuildMembers();
    };
    IRCClient1.OnDisconnect = [this](TIRCClient*) {
        if (FDestroying)
            return;
        // From the last window to the first, each channel is left as on a part.
        std::vector<TChannel*> shown;
        // The channels are collected first because Parted can erase windows from FWindows, which
        // would invalidate a loop over it.
        for (auto it = FWindows.rbegin(); it != FWindows.rend(); ++it)
            if (TChannel* channel = (*it)->ViewChannel())
                shown.push_back(channel);
        for (TChannel* channel : shown)
            Parted(channel);
        if (Current) {
            Current->SetConnectPressed(false);
            Current->ShowLine(ChatLines::NotConnected()); // a lost or refused connection is told
        }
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
        // The offer is read before the FDestroying check. Only a complete offer reaches
        // OnFileOffer; an incomplete one is dropped without a line.
        const TDccOfferResult r = ReadDccOffer(command, args);
        if (!r.IsOffer || FDestroying)
            return;
        if (!r.Offer) {
            // Said where the user chats: nothing is connected to.
            ToCurrent(
                ChatLines::System("File offer from " + user->Nick() + " refused: " + r.Error));
            return;
        }
        if (r.Offer->Complete && OnFileOffer)
            OnFileOffer(user->Nick(), *r.Offer);
    };
    IRCClient1.OnCertificateRefused = [this](TIRCClient* c, const QString& message,
                                             const QByteArray& fingerprint) {
        if (FDestroying)
            return;
        ToCurrent(ChatLines::System(message));
        // Nothing is remembered unless a handler exists and returns true. The fingerprint is
        // stored under "server:port", the key ConnectChat reads back.
        if (!OnAcceptCertificate || !OnAcceptCertificate(message) || !FSettings)
            return;
        // Accepted: remembered for this server, and the connection is made again.
        FSettings->AcceptCertificate(c->Server + ":" + c->Port, fingerprint);
        // The zero-delay timer runs ConnectChat after this client callback has returned.
        QTimer::singleShot(0, this, [this] { ConnectChat(); });
    };
    IRCClient1.OnNicksInUse = [](TIRCClient* c, QString& nick) {
        // Each clash appends 0-999 to the current nick; for example, "Anon42" may become
        // "Anon42317".
        nick = c->Nick() + QString::number(QRandomGenerator::global()->bounded(1000));
    };
    SetActive(false); // a user who never opens a chat window is away after 10 s
}

TChatModule::~TChatModule() {
    // The flag is set first, so the handlers fired by the disconnect below do nothing to the
    // windows.
    FDestroying = true;
    disconnecttimer.stop();
    activetimer.stop();
    if (IRCClient1.Connected())
        DisconnectChat(true);
}

void TChatModule::ConnectChat() {
    if (FSettings) {
        // The proxy and any accepted certificate are set again on each connect, so settings
        // changed since the last one apply.
        FSettings->SetSocksProxy(IRCClient1.Socket());
        IRCClient1.AcceptedFingerprint =
            FSettings->AcceptedCertificate(IRCClient1.Server + ":" + IRCClient1.Port);
    }
    IRCClient1.Connect();
}

void TChatModule::DisconnectChat(bool force) {
    // QUIT is sent only on a ready connection; the connection is dropped either way.
    if (IRCClient1.State() == TIRCState::stReady)
        IRCClient1.Quit(QuitMessage);
    IRCClient1.Disconnect(force);
}

void TChatModule::SetActive(bool flag) {
    FWantActive = flag;
    // Each call that differs from the applied state restarts the timer, so the change applies 10 s
    // after the last such call.
    if (FWantActive != FActive)
        activetimer.start();
}

void TChatModule::ApplyPresence() {
    activetimer.stop();
    // The change is also skipped when not connected or when auto-away is turned off. FActive then
    // stays as it is, so a later SetActive tries again.
    if (FWantActive == FActive || !IRCClient1.Connected() ||
        (FSettings && FSettings->Values.noautoaway))
        return;
    FActive = FWantActive;
    if (FActive) {
        IRCClient1.SetNick(FSavedNick); // sends NICK; the server's echo changes it
    } else {
        FSavedNick = IRCClient1.Nick();
        // A nick that already contains [AWAY] is not prefixed twice.
        if (!FSavedNick.contains(QLatin1String("[AWAY]")))
            IRCClient1.SetNick("[AWAY]" + FSavedNick);
    }
}

void TChatModule::RegisterChatWindow(IChatView* view) {
    if (!view || std::find(FWindows.begin(), FWindows.end(), view) != FWindows.end())
        return;
    FWindows.push_back(view);
    // Each registration makes this window's caption the default that is restored when the last
    // window leaves its channel.
    FDefaultCaption = view->Caption();
    if (!Current)
        Current = view;
}

IChatView* TChatModule::FindChatWindow(const TChannel* channel) const {
    if (FDestroying)
        return nullptr;
    for (IChatView* view : FWindows)
        if (view->ViewChannel() == channel)
            return view;
    return nullptr;
}

void TChatModule::JoinChannel(const QString& name) {
    // Only the first unlocked window gives up its channel, and locked windows keep theirs. The new
    // channel then reuses or adds a window in OnJoined.
    for (IChatView* view : FWindows) {
        if (view->Locked())
            continue;
        if (TChannel* channel = view->ViewChannel())
            IRCClient1.Part(channel->Name());
        break;
    }
    IRCClient1.Join(name);
}

void TChatModule::Parted(TChannel* channel) {
    IChatView* view = FindChatWindow(channel);
    if (!view)
        return;
    const QString name = channel->Name();
    view->SetViewChannel(nullptr);
    // The last window stays open and goes back to the default caption. Any other window is erased,
    // destroyed and replaced as Current by the first one, and at least one window remains since
    // there were two or more.
    if (FWindows.size() < 2) {
        Current = view;
        view->SetCaption(FDefaultCaption);
        view->RebuildMembers();
    } else {
        FWindows.erase(std::find(FWindows.begin(), FWindows.end(), view));
        // Current is cleared before DestroyView, so it never refers to the view being destroyed.
        if (Current == view)
            Current = nullptr;
        if (DestroyView)
            DestroyView(view);
        Current = FWindows.front();
        Current->ShowView();
    }
    ToCurrent(ChatLines::YouHaveLeft(name));
}

void TChatModule::ToCurrent(const TChatLine& line) {
    if (Current)
        Current->ShowLine(line);
}

void TChatModule::ToChannel(TChannel* channel, const TChatLine& line) {
    if (IChatView* view = FindChatWindow(channel))
        view->ShowLine(line);
}

void TChatModule::AddSongListener(ISongListener* listener) {
    // Null and duplicate listeners are ignored, so each listener is told once per song.
    if (listener && std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TChatModule::RemoveSongListener(ISongListener* listener) {
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

bool TChatModule::FromAnnouncer(const TUser* user, const TChannel* channel) const {
    // The sender must be the very user object the client holds under the announcer's nick, and
    // must be op or voiced on the channel; a nick match alone is not enough.
    const QString announcer = FSettings ? FSettings->SongAnnouncer() : QStringLiteral("svsongs");
    if (!user || IRCClient1.Users().Find(QStringView(announcer)) != user)
        return false;
    const int at = channel->IndexOfMember(QStringView(announcer));
    return at >= 0 && (channel->Members()[size_t(at)].Flags & (MemberOp | MemberVoice)) != 0;
}
