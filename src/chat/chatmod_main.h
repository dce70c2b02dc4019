#pragma once
// The chat session module: owns the IRC engine, sets it up from the settings, connects and
// disconnects, joins the song-title channel and the home channel, keeps the automatic away nick
// and hands song-title lines to their listeners. The chat windows attach to it (their routing
// of the engine's events comes with the chat window).

#include "chatlines.h"
#include "dccoffer.h"
#include "ircclient.h"

#include <QObject>
#include <QTimer>
#include <vector>

class TSettingsStore;

// Receives every line of the song-title channel.
class ISongListener {
public:
    virtual ~ISongListener() = default;
    virtual void NewSong(const QString& text) = 0;
};

// What the module needs of a chat window (the window layer implements it).
class IChatView {
public:
    virtual ~IChatView() = default;
    virtual TChannel* ViewChannel() const = 0;
    virtual void SetViewChannel(TChannel* channel) = 0;
    virtual bool Locked() const = 0; // "Don't leave this channel when auto-joining"
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void ShowLine(const TChatLine& line) = 0;
    virtual void ShowTopicOf(const QString& byNick, bool withLine) = 0;
    virtual void RebuildMembers() = 0;
    virtual void SetConnectPressed(bool pressed) = 0;
    virtual void ShowView() = 0; // shown, and current
};

// Shows the server's channel list as it arrives (the channel list window).
class IChannelListView {
public:
    virtual ~IChannelListView() = default;
    virtual void StartChannelInfo() = 0;
    virtual void AddChannelInfo(const QString& name, int count, const QString& topic) = 0;
    virtual void EndChannelInfo() = 0;
};

class TChatModule : public QObject {
    Q_OBJECT
public:
    explicit TChatModule(TSettingsStore* settings = nullptr, QObject* owner = nullptr);
    ~TChatModule() override;

    // The channel the song announcer posts to: joined at logon, never shown.
    static const QString SongChannel;
    static const QString QuitMessage;

    TIRCClient IRCClient1;
    QTimer disconnecttimer; // defers a user-requested disconnect (100 ms)
    QTimer activetimer;     // applies the away state 10 s after the last change of request

    // The chat proxy settings on the engine's socket, then Connect.
    void ConnectChat();
    void DisconnectChat(bool force);
    // The user is present (a chat window was activated) or not; applied after 10 s.
    void SetActive(bool flag);
    bool Active() const { return FActive; }
    QString SavedNick() const { return FSavedNick; }
    void AddSongListener(ISongListener* listener);
    // Chat windows: the first is the start-up window; `CreateView` makes one for each further
    // joined channel and `DestroyView` removes it when the channel is left.
    void RegisterChatWindow(IChatView* view);
    std::function<IChatView*()> CreateView;
    std::function<void(IChatView*)> DestroyView;
    IChatView* FindChatWindow(const TChannel* channel) const;
    // The window shown or activated last (where lines of no window go).
    IChatView* Current = nullptr;
    const std::vector<IChatView*>& Windows() const { return FWindows; }
    // Leaves the channel of the first unlocked window, then joins `name`.
    void JoinChannel(const QString& name);
    // The chat server's certificate is not trusted: accept it (true) for this server from now on?
    // The window layer asks the user; without an answer it is refused.
    std::function<bool(const QString& message)> OnAcceptCertificate;
    // A file offer that can be received arrived from `peer` (the window layer asks the user).
    std::function<void(const QString& peer, const TDccOffer& offer)> OnFileOffer;
    // The window the engine's list events go to (none: they are dropped).
    void SetChannelListView(IChannelListView* view) { FChannelList = view; }
    void RemoveSongListener(ISongListener* listener);

private:
    // Whether a line in the song channel comes from the announcer: the nick the settings name,
    // with voice or operator status there (on a moderated channel nobody else may speak).
    bool FromAnnouncer(const TUser* user, const TChannel* channel) const;
    void ApplyPresence();

    TSettingsStore* FSettings;
    bool FActive = true, FWantActive = false, FDestroying = false;
    QString FSavedNick;
    std::vector<ISongListener*> FListeners; // not owned; each removes itself when it goes
    IChannelListView* FChannelList = nullptr;
    std::vector<IChatView*> FWindows; // not owned
    QString FDefaultCaption = QStringLiteral("Chat");
    void Parted(TChannel* channel);
    void ToCurrent(const TChatLine& line);
    void ToChannel(TChannel* channel, const TChatLine& line);
};
