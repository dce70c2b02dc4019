#pragma once
// The chat session module: owns the IRC engine, sets it up from the settings, connects and
// disconnects, joins the song-title channel and the home channel, keeps the automatic away nick
// and hands song-title lines to their listeners. The chat windows attach to it (their routing
// of the engine's events comes with the chat window).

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
    // A file offer that can be received arrived from `peer` (the window layer asks the user).
    std::function<void(const QString& peer, const TDccOffer& offer)> OnFileOffer;
    // The window the engine's list events go to (none: they are dropped).
    void SetChannelListView(IChannelListView* view) { FChannelList = view; }
    void RemoveSongListener(ISongListener* listener);

private:
    void ApplyPresence();

    TSettingsStore* FSettings;
    bool FActive = true, FWantActive = false, FDestroying = false;
    QString FSavedNick;
    std::vector<ISongListener*> FListeners; // not owned; each removes itself when it goes
    IChannelListView* FChannelList = nullptr;
};
