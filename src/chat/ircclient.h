#pragma once
// The client side of IRC over one TCP connection: logon, the line stream, the registry of
// users and joined channels, automatic answers to PING and the common CTCP queries, and an
// event for everything else. Knows nothing of windows or settings; the chat module owns it.

#include "answerbudget.h"
#include "ircline.h"
#include "ircusers.h"
#include "net/WSocket.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

enum class TIRCState { stDisconnected, stConnecting, stConnected, stReady };

enum TUserMode { umInvisible = 1, umOperator = 2, umServerNotices = 4, umWallops = 8 };

struct TReplies {
    QString Finger;
    QString Version = QStringLiteral("Sonavire chat engine 0.1");
    QString UserInfo;
    QString ClientInfo = QStringLiteral(
        "Sonavire chat engine 0.1: ACTION PING VERSION TIME FINGER USERINFO CLIENTINFO DCC");
};

class TIRCClient : public QObject {
    Q_OBJECT
public:
    explicit TIRCClient(QObject* parent = nullptr);
    ~TIRCClient() override;

    // While connected: the nick the server knows; a write then asks the server for the change.
    QString Nick() const;
    void SetNick(const QString& nick);
    QString AltNick = QStringLiteral("OtherNick");
    QString Username = QStringLiteral("username");
    QString RealName = QStringLiteral("Real name");
    QString Server;
    QString Port = QStringLiteral("6667");
    QString Password;
    bool IRCX = false;
    // TLS on the connection (servers listen for it on 6697 by convention), and the SHA-256
    // fingerprint of an untrusted certificate the user accepted for this server.
    bool UseTls = false;
    QByteArray AcceptedFingerprint;
    int UserMode() const { return FUserMode; }
    void SetUserMode(int modes); // ignored while connected
    TIRCState State() const { return FState; }
    bool Connected() const { return FState != TIRCState::stDisconnected; }
    bool Away() const { return FAway; }
    TReplies Replies;
    TUsers& Users() { return FUsers; }
    const TUsers& Users() const { return FUsers; }
    TChannels& Channels() { return FChannels; }
    // The socket, for its SOCKS settings.
    TWSocket& Socket() { return *FSocket; }
    // The address list whose first entry goes into USER (tests may replace it).
    std::function<QStringList()> LocalAddresses = LocalIPList;

    void Connect();
    void Disconnect(bool force);
    void SendLine(const QString& line);
    void Say(const QString& target, const QString& text);
    void Notice(const QString& target, const QString& text);
    void Action(const QString& target, const QString& text);
    void SendCTCPQuery(const QString& target, const QString& command, const QString& args);
    void SendCTCPReply(const QString& target, const QString& command, const QString& args);
    void Join(const QString& channel, const QString& key = {});
    void Part(const QString& channel, const QString& reason = {});
    void Quit(const QString& reason);
    void List();
    void Mode(const QString& target, const QString& modes, const QString& params = {});
    void SetTopic(const QString& channel, const QString& text);

    // Handles one received line, as if it came from the server.
    void HandleLine(QByteArrayView line);

    // Events; the sender comes first; an empty one is not raised.
    using TUserEvent = std::function<void(TIRCClient*, TUser*)>;
    using TUserChannelEvent = std::function<void(TIRCClient*, TUser*, TChannel*)>;
    using TUserChannelText = std::function<void(TIRCClient*, TUser*, TChannel*, const QString&)>;
    using TPlainEvent = std::function<void(TIRCClient*)>;
    std::function<void(TIRCClient*)> OnConnect, OnDisconnect, OnStateChange;
    std::function<void(TIRCClient*, const QString&line)> OnSend, OnReceive;
    std::function<void(TIRCClient*, TUser*, const QString& command, const QString& content,
                       bool& suppress)>
        OnRaw;
    TUserChannelText OnMessage, OnNotice, OnAction;
    std::function<void(TIRCClient*, TUser*, TChannel*, const QString& command, const QString& args,
                       bool& suppress)>
        OnCTCPQuery;
    std::function<void(TIRCClient*, TUser*, TChannel*, const QString& command, const QString& args)>
        OnCTCPReply;
    TUserChannelEvent OnJoin;
    std::function<void(TIRCClient*, TChannel*)> OnJoined, OnParted, OnNoTopic;
    TUserChannelText OnPart;
    std::function<void(TIRCClient*, TUser* kicker, TUser* victim, TChannel*)> OnKick;
    TUserChannelEvent OnKicked;
    std::function<void(TIRCClient*, TUser*, const QString& newNick)> OnNickChange;
    TPlainEvent OnNickChanged;
    TUserChannelEvent OnTopic;
    TUserEvent OnQuit;
    std::function<void(TIRCClient*, TUser*, const QString& channel)> OnInvite;
    std::function<void(TIRCClient*, const QString& nick, const QString& channel)> OnInviting;
    std::function<void(TIRCClient*, TUser*, const QString& victim, const QString& reason)> OnKill;
    std::function<void(TIRCClient*, TUser*, const QString& content)> OnWallops;
    TPlainEvent OnPingPong;
    TUserEvent OnAway;
    TPlainEvent OnNowAway, OnUnAway;
    std::function<void(TIRCClient*, TUser*, const QString& numeric, const QString& error)> OnError;
    std::function<void(TIRCClient*, TUser*, const QString&command, const QString&content)> OnSystem,
        OnUnknownCommand;
    std::function<void(TIRCClient*, TUser*, TChannel*, const QString& modes)> OnChannelMode;
    TPlainEvent OnUserMode, OnUserModeChanged;
    std::function<void(TIRCClient*, TUser*, TChannel*, TUser*target)> OnOp, OnDeop, OnVoice,
        OnDevoice;
    std::function<void(TIRCClient*, TUser*, TChannel*, const QString&hostmask)> OnBan, OnUnban;
    std::function<void(TIRCClient*, QString& nick)> OnNicksInUse;
    TPlainEvent OnStartChannelInfo, OnEndChannelInfo;
    std::function<void(TIRCClient*, const QString& name, int count, const QString& desc)>
        OnAddChannelInfo;
    TChannel::TUpdateHandler OnChannelUpdate;
    // The server's certificate was refused (also told through OnError with "TLS"); the
    // fingerprint is what AcceptedFingerprint takes when the user accepts it.
    std::function<void(TIRCClient*, const QString& message, const QByteArray& fingerprint)>
        OnCertificateRefused;

private:
    void SetState(TIRCState state);
    void SessionConnected();
    void DataAvailable();
    void SessionClosed();
    void HandleLine(QByteArrayView bytes, TIrcLine& line);
    void Dispatch(const TIrcLine& line, TUser* user);
    void Command(const TIrcLine& line, TUser* user);
    void Numeric(int number, const TIrcLine& line, TUser* user);
    void System(TUser* user, const char* keyword, const QString& text);
    void System(TUser* user, const char* keyword, TIrcPart text);
    void CtcpQuery(const TIrcLine& line, TUser* user);
    void CtcpReply(const TIrcLine& line, TUser* user);
    void ChannelModes(const TIrcLine& line, int slot, TUser* by, TChannel* channel);
    void UserModes(QByteArrayView letters);
    void NickInUse();
    TChannel* JoinedChannel(QByteArrayView name) const { return FChannels.Find(name); }

    std::unique_ptr<TWSocket> FSocket;
    TIrcLineSplitter FLines;
    QString FNick = QStringLiteral("Nick"), FCurrentNick;
    QByteArray FCurrentName; // FCurrentNick as UTF-8, to compare with what lines bring
    int FUserMode = 0;
    TIRCState FState = TIRCState::stDisconnected;
    bool FAway = false;
    // Declared before the channels: channels release their members into it when they go.
    TUsers FUsers;
    TChannels FChannels{FUsers};
    TUser* FOwnUser = nullptr;
    TIrcLine FLine;         // reused for every line handled
    bool FHandling = false; // a line is being handled (FLine is in use)
    TAnswerBudget FAnswers; // automatic CTCP answers
    QElapsedTimer FClock;   // for FAnswers
};
