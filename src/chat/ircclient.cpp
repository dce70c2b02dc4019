/*
 * Runs an IRC client session over a TWSocket. Connect resets the channel, user and line tables and
 * opens the socket; SessionConnected registers with PASS, NICK and USER. Each received line passes
 * through DataAvailable, HandleLine, Dispatch and then Numeric or Command, which update FChannels,
 * FUsers and the nick state and call the event handlers. The state goes to stConnected on the
 * socket connect and to stReady at the welcome or MOTD replies; SessionClosed returns it to
 * stDisconnected. Handlers may send, part or disconnect in the middle of a line, so entries are
 * held across each line and Gone() is checked after handlers run.
 */
#include "ircclient.h"

#include "core/netutils.h"

#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The CTCP delimiter byte; a PRIVMSG or NOTICE whose text begins with it is a CTCP query or reply.
const QChar Ctcp(0x01);
const QString NotConnected = QStringLiteral("Not connected to server.");

// Example: ("PING", "123") gives "\x01PING 123\x01". Empty arguments still leave the blank, as in
// "\x01VERSION \x01".
QString CtcpText(const QString& command, const QString& args) {
    return Ctcp + command + u' ' + args + Ctcp;
}

// Splits a CTCP text (it begins with 0x01) into its command word and arguments; the last
// character goes whether or not it is 0x01.
std::pair<QString, QString> SplitCtcp(QStringView text) {
    // Example: "\x01PING 123\x01" gives ("PING", "123"), and "\x01VERSION\x01" gives ("VERSION",
    // "").
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return {text.mid(1, text.size() - 2).toString(), {}};
    return {text.mid(1, blank - 1).toString(),
            text.mid(blank + 1, text.size() - blank - 2).toString()};
}

// "%s" formats of the numeric table, filled from the given slots (a "%s" inside a slot's
// text stays as it is).
QString Fill(const TIrcLine& line, const char* format, std::initializer_list<int> from) {
    // Example: "%s :%s" with slots {2, 3} puts slot 2 into the first "%s" and slot 3 into the
    // second. Surplus slots are ignored, and surplus "%s" stay as they are.
    QString text = QString::fromLatin1(format);
    qsizetype at = 0;
    for (int slot : from) {
        at = text.indexOf(QLatin1String("%s"), at);
        if (at < 0)
            break;
        const QString value = line.Slot(slot).toString();
        text.replace(at, 2, value);
        // The search resumes past the inserted value, so a "%s" inside it is never filled.
        at += value.size();
    }
    return text;
}

// Both bounds are inclusive: InRange(n, 1, 4) covers 001 to 004.
bool InRange(int n, int low, int high) {
    return n >= low && n <= high;
}

// The command word against a literal: the length is known here, so the comparison is inlined.
template <size_t N> bool Is(QByteArrayView word, const char (&command)[N]) {
    // N − 1 leaves out the literal's terminator. The comparison is byte-exact, so "join" or
    // "JOINX" do not match "JOIN".
    return word.size() == qsizetype(N - 1) && std::memcmp(word.data(), command, N - 1) == 0;
}

} // namespace

// The socket is owned here. Its events are routed to the session methods; each lambda captures
// this, so the socket must not outlive the client.
TIRCClient::TIRCClient(QObject* parent) : QObject(parent), FSocket(std::make_unique<TWSocket>()) {
    FSocket->OnSessionConnected = [this](TWSocket*, int) { SessionConnected(); };
    FSocket->OnDataAvailable = [this](TWSocket*, int) { DataAvailable(); };
    FSocket->OnSessionClosed = [this](TWSocket*, int) { SessionClosed(); };
    // Failures to connect end in a closed session; nothing is raised as an exception.
    FSocket->OnError = [](TWSocket*, int, const QString&) {};
    // A refused certificate is reported twice: as an error under "TLS", and with its fingerprint
    // so that the owner can decide to accept it on the next Connect through AcceptedFingerprint.
    FSocket->OnTlsError = [this](TWSocket*, const QString& message, const QByteArray& print) {
        if (OnError)
            OnError(this, nullptr, QStringLiteral("TLS"), message);
        if (OnCertificateRefused)
            OnCertificateRefused(this, message, print);
    };
}

// The close and data handlers are cleared before Abort so that aborting cannot reach SessionClosed
// or DataAvailable on an object being destroyed.
TIRCClient::~TIRCClient() {
    FSocket->OnSessionClosed = nullptr;
    FSocket->OnDataAvailable = nullptr;
    FSocket->Abort();
    FOwnUser = nullptr;
}

// While connected this is the nick the server has confirmed, which NICK echoes and NickInUse
// change; otherwise it is the configured nick.
QString TIRCClient::Nick() const {
    return Connected() ? FCurrentNick : FNick;
}

// While connected, the nick changes only when the server echoes NICK back, so a refused nick
// leaves FCurrentNick as it was.
void TIRCClient::SetNick(const QString& nick) {
    if (Connected())
        SendLine("NICK " + nick); // the server's echo changes the current nick
    else
        FNick = nick;
}

// User modes can be preset only while disconnected; while connected they follow the server's MODE
// replies, and calls are ignored.
void TIRCClient::SetUserMode(int modes) {
    if (!Connected())
        FUserMode = modes;
}

// OnStateChange fires only on an actual change, so setting stReady at both 001–004 and 375 reports
// once.
void TIRCClient::SetState(TIRCState state) {
    if (state == FState)
        return;
    FState = state;
    if (OnStateChange)
        OnStateChange(this);
}

// ---- connection

void TIRCClient::Connect() {
    // A live session is aborted first. Tables and the line buffer are cleared so nothing from the
    // old session carries over, and the own user entry is re-created under the configured nick.
    if (Connected())
        Disconnect(true);
    FChannels.Clear();
    FUsers.Clear();
    FLines.Clear();
    FAway = false;
    FOwnUser = FUsers.Add(FNick, {});
    FCurrentNick = FNick;
    FCurrentName = FCurrentNick.toUtf8();
    SetState(TIRCState::stConnecting);
    // The socket setters and Connect report a bad address or port by throwing EError. Everything
    // else ends in SessionConnected or SessionClosed.
    try {
        FSocket->SetAddr(Server);
        FSocket->SetPort(Port);
        FSocket->SetTls(UseTls);
        FSocket->AcceptedFingerprint = AcceptedFingerprint;
        FSocket->Connect();
    } catch (const EError& e) {
        // A bad address or port: nothing to wait for.
        FOwnUser = nullptr;
        FUsers.Clear();
        SetState(TIRCState::stDisconnected);
        if (OnError)
            OnError(this, nullptr, {}, e.Message());
        if (OnDisconnect)
            OnDisconnect(this);
    }
}

// A graceful Close is used only on a registered session when not forced; while connecting or when
// forced the socket is aborted.
void TIRCClient::Disconnect(bool force) {
    if (FState == TIRCState::stReady && !force)
        FSocket->Close();
    else
        FSocket->Abort();
}

// IRCX is negotiated before registration, and PASS must come before NICK and USER for the server
// to accept it.
void TIRCClient::SessionConnected() {
    SetState(TIRCState::stConnected);
    if (IRCX) {
        SendLine("MODE ISIRCX");
        SendLine("IRCX");
    }
    if (!Password.isEmpty())
        SendLine("PASS " + Password);
    SendLine("NICK " + FNick);
    const QStringList addresses = LocalAddresses ? LocalAddresses() : QStringList();
    // Without any local address the loopback one stands in.
    const QString local = addresses.value(0, QStringLiteral("127.0.0.1"));
    SendLine(QString("USER %1 %2 %3 :%4").arg(Username, local, Server, RealName));
    if (OnConnect)
        OnConnect(this);
}

// The early return makes OnDisconnect fire once per session, even after Connect's error path has
// already reported the end.
void TIRCClient::SessionClosed() {
    if (FState == TIRCState::stDisconnected)
        return;
    SetState(TIRCState::stDisconnected);
    if (OnDisconnect)
        OnDisconnect(this);
    if (FOwnUser) {
        // The own user entry added in Connect is released here, pairing with that Add.
        FUsers.Release(FOwnUser);
        FOwnUser = nullptr;
    }
}

void TIRCClient::DataAvailable() {
    // FLines keeps partial data between reads; only complete lines come out of Next, each raw line
    // going to OnReceive before it is handled.
    FLines.Feed(FSocket->ReceiveStr());
    while (const std::optional<QByteArray> line = FLines.Next()) {
        if (OnReceive)
            OnReceive(this, NetText(*line));
        HandleLine(*line);
        // The lines still buffered are dropped when the next Connect clears FLines.
        if (FState == TIRCState::stDisconnected)
            break; // a handler closed the connection
    }
}

// ---- sending

void TIRCClient::SendLine(const QString& line) {
    // Both the session state and the socket's own state must be connected; otherwise nothing is
    // written and OnError reports "Not connected to server.".
    if (!Connected() || FSocket->State() != wsConnected) {
        if (OnError)
            OnError(this, nullptr, {}, NotConnected);
        return;
    }
    // Lines go out as UTF-8 with the CRLF that IRC requires. OnSend receives the line without it.
    FSocket->SendStr(line.toUtf8() + "\r\n");
    if (OnSend)
        OnSend(this, line);
}

void TIRCClient::Say(const QString& target, const QString& text) {
    SendLine(QString("PRIVMSG %1 :%2").arg(target, text));
}

void TIRCClient::Notice(const QString& target, const QString& text) {
    SendLine(QString("NOTICE %1 :%2").arg(target, text));
}

void TIRCClient::Action(const QString& target, const QString& text) {
    SendCTCPQuery(target, "ACTION", text);
}

// Query commands are upper-cased, while replies keep the case they were given.
void TIRCClient::SendCTCPQuery(const QString& target, const QString& command, const QString& args) {
    Say(target, CtcpText(command.toUpper(), args));
}

void TIRCClient::SendCTCPReply(const QString& target, const QString& command, const QString& args) {
    Notice(target, CtcpText(command, args));
}

void TIRCClient::Join(const QString& channel, const QString& key) {
    // Example: ("#chat", "pw") sends "JOIN #chat pw", and an empty key sends "JOIN #chat".
    SendLine(key.isEmpty() ? "JOIN " + channel : QString("JOIN %1 %2").arg(channel, key));
}

void TIRCClient::Part(const QString& channel, const QString& reason) {
    SendLine(reason.isEmpty() ? "PART " + channel : QString("PART %1 :%2").arg(channel, reason));
}

void TIRCClient::Quit(const QString& reason) {
    SendLine("QUIT :" + reason);
}

void TIRCClient::List() {
    SendLine("LIST");
}

void TIRCClient::Mode(const QString& target, const QString& modes, const QString& params) {
    // With no params, Mode(channel, {}) sends "MODE #chat " with an empty mode string, which is
    // how a join asks for the channel's modes, answered by 324.
    SendLine(params.isEmpty() ? QString("MODE %1 %2").arg(target, modes)
                              : QString("MODE %1 %2 %3").arg(target, modes, params));
}

void TIRCClient::SetTopic(const QString& channel, const QString& text) {
    SendLine(QString("TOPIC %1 :%2").arg(channel, text));
}

// ---- receiving

void TIRCClient::HandleLine(QByteArrayView bytes) {
    // The parsed line's buffer is reused; a handler that makes a line be handled while one
    // is (a nested event loop) gets a line of its own.
    if (FHandling) {
        // The nested line gets its own parse buffer, so the outer line's FLine views stay valid
        // while its handler is still running.
        TIrcLine nested;
        HandleLine(bytes, nested);
        return;
    }
    FHandling = true;
    // The guard clears FHandling on every exit, including exceptions from handlers, so later lines
    // reuse FLine again.
    const auto restore = qScopeGuard([this] { FHandling = false; });
    HandleLine(bytes, FLine);
}

void TIRCClient::HandleLine(QByteArrayView bytes, TIrcLine& line) {
    // The parsed parts are views into bytes, so the line must not outlive the received buffer.
    ParseIrcLine(bytes, line);
    // The sender's entry and every channel are held for the whole line and released on every
    // path.
    FChannels.Hold();
    // Add is paired with the Release below, keeping the sender's entry alive while handlers run,
    // even if a QUIT or NICK removes it from the table.
    TUser* user = FUsers.Add(line.PrefixNick, line.PrefixAddress);
    Dispatch(line, user);
    FUsers.Release(user);
    FChannels.Unhold();
}

void TIRCClient::Dispatch(const TIrcLine& line, TUser* user) {
    // OnRaw sees every line first; setting suppress skips all built-in handling, including the
    // PING reply and the nick and channel updates.
    bool suppress = false;
    if (OnRaw)
        OnRaw(this, user, line.Command.toString(), line.Rest.toString(), suppress);
    if (suppress)
        return;
    const TIrcPart command = line.Command;
    // At most 9 digits keeps toInt within int range; "001" is taken as numeric 1.
    const bool isNumber =
        !command.isEmpty() && command.size() <= 9 &&
        std::all_of(command.begin(), command.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (isNumber)
        Numeric(command.toInt(), line, user);
    else
        Command(line, user);
}

void TIRCClient::Command(const TIrcLine& line, TUser* user) {
    const TIrcPart c = line.Command;
    const TIrcPart p2 = line.Slot(2);
    const TIrcPart p3 = line.Slot(3);
    // The prefix is compared byte-for-byte with FCurrentName, the UTF-8 current nick, so a server
    // echo in different case does not count as our own.
    const bool fromSelf = !line.PrefixNick.isEmpty() && line.PrefixNick == FCurrentName;
    if (Is(c, "PRIVMSG")) {
        // The text slot beginning with 0x01 marks CTCP. The channel passed on is the joined one
        // the target names, if any.
        if (p3.startsWith('\x01'))
            CtcpQuery(line, user);
        else if (OnMessage)
            OnMessage(this, user, JoinedChannel(p2), p3.toString());
    } else if (Is(c, "NOTICE")) {
        if (p3.startsWith('\x01'))
            CtcpReply(line, user);
        else if (OnNotice)
            OnNotice(this, user, JoinedChannel(p2), p3.toString());
    } else if (Is(c, "JOIN")) {
        if (p2.isEmpty())
            return;
        // Other users' joins matter only for channels we are in; they are added as members there.
        if (!fromSelf) {
            if (TChannel* channel = JoinedChannel(p2)) {
                channel->AddJoined(user);
                if (OnJoin)
                    OnJoin(this, user, channel);
            }
            return;
        }
        // Our own join creates the channel, then asks for its modes; the 324 reply fills them in
        // through ChannelModes.
        TChannel* channel = FChannels.Add(p2.toString(), OnChannelUpdate);
        Mode(p2.toString(), {});
        // A handler of the line sent may have left the channel meanwhile.
        if (OnJoined && !channel->Gone())
            OnJoined(this, channel);
    } else if (Is(c, "PART")) {
        // The part reason is stored on the user before the channel lookup, so OnPart can read it
        // through Message().
        user->SetMessage(p3);
        TChannel* channel = JoinedChannel(p2);
        if (!channel)
            return;
        if (!fromSelf) {
            channel->RemoveParted(user);
            if (OnPart)
                OnPart(this, user, channel, user->Message());
            return;
        }
        // OnParted runs while the channel still exists. If a handler already left it, the name is
        // not removed again, because it may belong to a fresh join.
        if (OnParted)
            OnParted(this, channel);
        if (!channel->Gone()) // else the handler left it, and the name may be joined again
            FChannels.Remove(p2);
    } else if (Is(c, "KICK")) {
        // Slot 4 is the kick reason, stored on both the kicker and the victim.
        user->SetMessage(line.Slot(4));
        TChannel* channel = JoinedChannel(p2);
        if (!channel || p3.isEmpty())
            return;
        // Another user's kick creates a temporary victim entry, held only around its event and
        // removal.
        if (p3 != FCurrentName) {
            TUser* victim = FUsers.Add(p3, {});
            victim->SetMessage(line.Slot(4));
            if (OnKick)
                OnKick(this, user, victim, channel);
            if (!channel->Gone())
                channel->RemoveKicked(victim);
            FUsers.Release(victim);
            return;
        }
        if (OnKicked)
            OnKicked(this, user, channel);
        if (!channel->Gone())
            FChannels.Remove(p2);
    } else if (Is(c, "MODE")) {
        // Targets starting with '#' or '@' are treated as channels; a MODE on our own nick goes to
        // UserModes; any other target is ignored.
        if (p2.startsWith('#') || p2.startsWith('@')) {
            if (TChannel* channel = JoinedChannel(p2)) {
                // A mode set by the server, which has no nick prefix, reports no user.
                TUser* by = line.PrefixNick.isEmpty() ? nullptr : user; // the sender's entry
                if (OnChannelMode)
                    OnChannelMode(this, by, channel, p3.toString());
                ChannelModes(line, 2, by, channel);
            }
        } else if (p2 == FCurrentName) {
            if (OnUserMode)
                OnUserMode(this);
            UserModes(p3);
        }
    } else if (Is(c, "NICK")) {
        if (p2.isEmpty())
            return;
        if (fromSelf) {
            // Our own NICK echo is where the current nick actually changes, both as text and as
            // the bytes that fromSelf compares.
            FCurrentNick = p2.toString();
            FCurrentName = p2.toByteArray();
            if (OnNickChanged)
                OnNickChanged(this);
        } else if (OnNickChange) {
            OnNickChange(this, user, p2.toString());
        }
        // Without a prefix nick there is no old name to rename from, so members and users stay as
        // they are.
        if (line.PrefixNick.isEmpty())
            return;
        FChannels.RenameMember(user, p2);
        FUsers.Rename(line.PrefixNick, p2);
    } else if (Is(c, "QUIT")) {
        // The quit reason is stored before OnQuit so handlers can read it, then the user is
        // removed from every channel.
        user->SetMessage(p2);
        if (OnQuit)
            OnQuit(this, user);
        FChannels.RemoveQuit(user);
    } else if (Is(c, "INVITE")) {
        if (OnInvite)
            OnInvite(this, user, p3.toString());
    } else if (Is(c, "KILL")) {
        if (OnKill)
            OnKill(this, user, p2.toString(), p3.toString());
    } else if (Is(c, "PING")) {
        // Every PING is answered with its own token, whether or not a handler is set.
        SendLine("PONG :" + p2.toString());
        if (OnPingPong)
            OnPingPong(this);
    } else if (Is(c, "WALLOPS")) {
        if (OnWallops)
            OnWallops(this, user, p2.toString());
    } else if (Is(c, "TOPIC")) {
        if (TChannel* channel = JoinedChannel(p2)) {
            channel->SetTopic(p3.toString());
            if (OnTopic)
                OnTopic(this, user, channel);
        }
    } else if (OnUnknownCommand) {
        OnUnknownCommand(this, user, line.Command.toString(), line.Rest.toString());
    }
}

// Both overloads pass the keyword as Latin-1 text; OnSystem receives a category word such as
// "WHOIS" plus the formatted text.
void TIRCClient::System(TUser* user, const char* keyword, const QString& text) {
    if (OnSystem)
        OnSystem(this, user, QString::fromLatin1(keyword), text);
}

void TIRCClient::System(TUser* user, const char* keyword, TIrcPart text) {
    if (OnSystem)
        OnSystem(this, user, QString::fromLatin1(keyword), text.toString());
}

void TIRCClient::Numeric(int n, const TIrcLine& line, TUser* user) {
    const TIrcPart rest = line.Rest;
    // Any of 001–004 marks registration as done; 375 below does too, for servers that start with
    // the MOTD.
    if (InRange(n, 1, 4)) {
        SetState(TIRCState::stReady);
        System(user, "WELCOME", rest);
    } else if (InRange(n, 200, 206) || n == 208 || n == 261) {
        System(user, "TRACE", rest);
    } else if (InRange(n, 211, 216) || n == 218 || InRange(n, 241, 244)) {
        System(user, "STATS", rest);
    } else if (n == 219) {
        System(user, "STATS", Fill(line, "%s :%s", {2, 3}));
    } else if (n == 221) {
        System(user, "UMODE", line.Slot(2));
    } else if (InRange(n, 251, 255)) {
        System(user, "LUSER", line.Slot(3));
    } else if (InRange(n, 256, 259)) {
        System(user, "ADMIN", rest);
    } else if (n == 301) {
        user->SetMessage(line.Slot(3));
        if (OnAway)
            OnAway(this, user);
    } else if (n == 302) {
        System(user, "USERHOST", line.Slot(2));
    } else if (n == 303) {
        System(user, "ISON", line.Slot(2));
    } else if (n == 305) {
        FAway = false;
        if (OnUnAway)
            OnUnAway(this);
    } else if (n == 306) {
        FAway = true;
        if (OnNowAway)
            OnNowAway(this);
    } else if (n == 311) {
        // Example: "311 me bob b host * :Bob" gives "bob is b@host * Bob"; slot 2 is our own nick
        // and is skipped.
        System(user, "WHOIS", Fill(line, "%s is %s@%s %s %s", {3, 4, 5, 6, 7}));
    } else if (n == 312) {
        System(user, "WHOIS", Fill(line, "%s is using %s :%s", {3, 4, 5}));
    } else if (n == 313) {
        System(user, "WHOIS", Fill(line, "%s %s", {3, 4}));
    } else if (n == 314) {
        System(user, "WHOWAS", Fill(line, "%s was %s@%s %s %s", {3, 4, 5, 6, 7}));
    } else if (n == 315) {
        System(user, "WHO", Fill(line, "%s :%s", {3, 4}));
    } else if (n == 317) {
        System(user, "WHOIS",
               Fill(line, "%s has been idle %s seconds, signed on at %s", {3, 4, 5}));
    } else if (n == 318) {
        System(user, "WHOIS", Fill(line, "%s :%s", {3, 4}));
    } else if (n == 319) {
        System(user, "WHOIS", Fill(line, "%s is on %s", {3, 4}));
    } else if (n == 321) {
        System(user, "LIST", QStringLiteral("Start of LIST"));
        if (OnStartChannelInfo)
            OnStartChannelInfo(this);
    } else if (n == 322) {
        System(user, "LIST", Fill(line, "%s %s %s", {2, 3, 4}));
        if (OnAddChannelInfo) {
            bool ok = false;
            // Example: "322 me #chat 12 :topic" gives the name from slot 3, count 12 and the topic
            // from slot 5. A count that is not a number becomes 0.
            const int count = line.Slot(4).toInt(&ok);
            OnAddChannelInfo(this, line.Slot(3).toString(), ok ? count : 0,
                             line.Slot(5).toString());
        }
    } else if (n == 323) {
        System(user, "LIST", line.Slot(2));
        if (OnEndChannelInfo)
            OnEndChannelInfo(this);
    } else if (n == 324) {
        // Example: "324 me #chat +nt" has the channel in slot 3, so ChannelModes reads letters
        // from slot 4 and arguments from slot 5.
        if (TChannel* channel = JoinedChannel(line.Slot(3)))
            ChannelModes(line, 3, line.PrefixNick.isEmpty() ? nullptr : user, channel);
    } else if (n == 329) {
        System(user, "329", rest);
    } else if (n == 331) {
        if (TChannel* channel = JoinedChannel(line.Slot(3))) {
            channel->SetTopic({});
            if (OnNoTopic)
                OnNoTopic(this, channel);
        }
    } else if (n == 332) {
        if (TChannel* channel = JoinedChannel(line.Slot(3))) {
            channel->SetTopic(line.Slot(4).toString());
            if (OnTopic)
                OnTopic(this, user, channel);
        }
    } else if (n == 341) {
        // "341 me nick channel": the invited nick and the channel.
        if (OnInviting)
            OnInviting(this, line.Slot(3).toString(), line.Slot(4).toString());
    } else if (n == 342) {
        System(user, "SUMMON", Fill(line, "%s has been summoned", {2}));
    } else if (n == 351) {
        System(user, "VERSION", Fill(line, "%s %s :%s", {2, 3, 4}));
    } else if (n == 352) {
        System(user, "WHO", line.Slot(2));
    } else if (n == 353) {
        if (TChannel* channel = JoinedChannel(line.Slot(4))) {
            // Example: "353 me = #chat :a b c" gives slot 5 "a b c". Each blank-separated name is
            // added and empty pieces are skipped.
            QByteArrayView names = line.Slot(5);
            while (!names.isEmpty()) {
                const qsizetype blank = names.indexOf(' ');
                const QByteArrayView name = blank < 0 ? names : names.first(blank);
                if (!name.isEmpty())
                    channel->AddMember(name, QByteArrayView());
                names = blank < 0 ? QByteArrayView() : names.sliced(blank + 1);
            }
            // cuNames is reported once per 353 line, after all its names were added.
            channel->Report(TChannelUpdateType::cuNames);
        }
        System(user, "NAMES", Fill(line, "%s :%s", {4, 5}));
    } else if (n == 364) {
        System(user, "LINKS", Fill(line, "%s %s :%s", {2, 3, 4}));
    } else if (n == 365) {
        System(user, "LINKS", Fill(line, "%s :%s", {2, 3}));
    } else if (n == 366) {
        System(user, "NAMES", Fill(line, "%s :%s", {3, 4}));
    } else if (n == 367) {
        System(user, "BANS", Fill(line, "%s %s", {2, 3}));
    } else if (n == 368) {
        System(user, "BANS", Fill(line, "%s :%s", {2, 3}));
    } else if (n == 369) {
        System(user, "WHOWAS", Fill(line, "%s :%s", {3, 4}));
    } else if (n == 371 || n == 374) {
        System(user, "INFO", line.Slot(2));
    } else if (n == 372 || n == 376) {
        System(user, "MOTD", line.Slot(3));
    } else if (n == 375) {
        // A server that sends the MOTD start before or without 001 is still counted as registered
        // here.
        SetState(TIRCState::stReady);
        System(user, "MOTD", line.Slot(3));
    } else if (n == 381) {
        System(user, "OPER", line.Slot(2));
    } else if (n == 382) {
        System(user, "REHASH", Fill(line, "%s :%s", {2, 3}));
    } else if (n == 391) {
        System(user, "TIME", Fill(line, "%s :%s", {2, 3}));
    } else if (InRange(n, 392, 395)) {
        System(user, "USERS", line.Slot(2));
    } else if (n == 401 || n == 433 || n == 502) {
        if (OnError)
            OnError(this, user, line.Command.toString(), rest.toString());
        // Nick recovery runs only during registration (stConnected, before stReady). After that, a
        // 433 only reports the error.
        if (n == 433 && FState == TIRCState::stConnected)
            NickInUse();
    } else if (OnUnknownCommand) {
        OnUnknownCommand(this, user, line.Command.toString(), rest.toString());
    }
}

// Example: FNick "bob" and AltNick "bob_". The first 433 tries "bob_"; the second goes to
// OnNicksInUse, or clears the nick when there is no handler. An empty AltNick also ends up empty.
void TIRCClient::NickInUse() {
    if (FCurrentNick == FNick) {
        FCurrentNick = AltNick;
    } else if (FCurrentNick == AltNick) {
        if (OnNicksInUse)
            OnNicksInUse(this, FCurrentNick);
        else
            FCurrentNick.clear();
    } else {
        FCurrentNick.clear(); // the handler's nick was refused too: give up
    }
    FCurrentName = FCurrentNick.toUtf8();
    // With no nick left, the session is aborted instead of sending an empty NICK.
    if (FCurrentNick.isEmpty())
        Disconnect(true);
    else
        SendLine("NICK " + FCurrentNick);
}

void TIRCClient::CtcpQuery(const TIrcLine& line, TUser* user) {
    const auto [command, args] = SplitCtcp(line.Slot(3).toString());
    // DCC queries never report a channel, even when sent to one.
    TChannel* channel = command == QLatin1String("DCC") ? nullptr : JoinedChannel(line.Slot(2));
    if (command == QLatin1String("ACTION")) {
        if (OnAction)
            OnAction(this, user, channel, args);
        return;
    }
    bool suppress = false;
    if (OnCTCPQuery)
        OnCTCPQuery(this, user, channel, command, args, suppress);
    // Without a sender prefix there is nobody to reply to, and a handler that suppresses the query
    // also takes over its reply.
    if (suppress || line.PrefixNick.isEmpty())
        return;
    QString reply;
    if (command == QLatin1String("PING"))
        reply = args;
    else if (command == QLatin1String("FINGER"))
        reply = Replies.Finger;
    else if (command == QLatin1String("USERINFO"))
        reply = Replies.UserInfo;
    else if (command == QLatin1String("VERSION"))
        reply = Replies.Version;
    else if (command == QLatin1String("CLIENTINFO"))
        reply = Replies.ClientInfo;
    else if (command == QLatin1String("TIME"))
        reply = "Local time is " + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                u' ' + QLocale().toString(QTime::currentTime(), QLocale::LongFormat);
    else
        return; // SOUND, ERROR, DCC and unknown words get no automatic reply
    // The clock starts at the first query that would be answered, and FAnswers measures time
    // against it.
    if (!FClock.isValid())
        FClock.start();
    const QString sender = line.PrefixNick.toString();
    if (!FAnswers.Take(sender, FClock.elapsed()))
        return; // a flood of queries: the rest go unanswered
    SendCTCPReply(sender, command, reply);
}

// DCC replies never reach OnCTCPReply; other replies carry the joined channel their target names,
// if any.
void TIRCClient::CtcpReply(const TIrcLine& line, TUser* user) {
    const auto [command, args] = SplitCtcp(line.Slot(3).toString());
    if (command == QLatin1String("DCC") || !OnCTCPReply)
        return;
    OnCTCPReply(this, user, JoinedChannel(line.Slot(2)), command, args);
}

void TIRCClient::ChannelModes(const TIrcLine& line, int slot, TUser* by, TChannel* channel) {
    // Letters are in the slot after the channel, and arguments follow in order. Example: "MODE #c
    // +ol-v bob 10 amy" takes bob for o, 10 for l and amy for v. Past SlotCount, argument() yields
    // an empty part.
    const TIrcPart letters = line.Slot(slot + 1);
    int next = slot + 2;
    const auto argument = [&]() -> TIrcPart {
        return next < TIrcLine::SlotCount ? line.Slot(next++) : TIrcPart();
    };
    // Flag bits: p 1, s 2, t 4, i 8, n 16, m 32, l 64, k 128. Changes gather in modes and are
    // applied once at the end.
    int modes = channel->Modes();
    bool plus = true;
    const QByteArrayView flagLetters("pstinm");
    for (char letter : letters) {
        // Every handler, of the events here and of the channel's change reports, may have left
        // the channel: the rest of the line is not for the channel joined now, if any.
        if (channel->Gone())
            return;
        if (letter == '+' || letter == '-') {
            plus = letter == '+';
        } else if (const qsizetype f = flagLetters.indexOf(letter); f >= 0) {
            // Example: "+nt" on modes 0 gives 16 | 4 = 20, and "-m" clears 32.
            modes = plus ? modes | (1 << f) : modes & ~(1 << f);
        } else if (letter == 'l') {
            modes = plus ? modes | 64 : modes & ~64;
            bool ok = false;
            // Only +l takes an argument; -l, or a limit that is not a number, sets the limit to 0.
            const int limit = plus ? argument().toInt(&ok) : 0;
            channel->SetLimit(ok ? limit : 0);
        } else if (letter == 'k') {
            modes = plus ? modes | 128 : modes & ~128;
            // Only +k takes an argument here; -k clears the key without consuming one.
            channel->SetKey(plus ? argument().toString() : QString());
        } else if (letter == 'b') {
            // The ban mask is consumed for both + and -, so the arguments of later letters stay
            // aligned.
            const QString mask = argument().toString();
            if (const auto& event = plus ? OnBan : OnUnban)
                event(this, by, channel, mask);
        } else if (letter == 'o' || letter == 'v') {
            const TIrcPart nick = argument();
            if (nick.isEmpty())
                continue; // a mode without its nick changes nobody
            // The target is held while its events run, so a handler sees a live entry.
            TUser* target = FUsers.Add(nick, QByteArrayView());
            const bool op = letter == 'o';
            if (const auto& event = op ? (plus ? OnOp : OnDeop) : (plus ? OnVoice : OnDevoice))
                event(this, by, channel, target);
            // The op and voice change is applied after its event, and only while the channel still
            // exists.
            if (!channel->Gone()) {
                if (op)
                    plus ? channel->SetOp(target) : channel->ClearOp(target);
                else
                    plus ? channel->SetVoice(target) : channel->ClearVoice(target);
            }
            FUsers.Release(target);
        }
    }
    // SetModes is called only when the flags changed, so setting modes to their current values
    // causes no update.
    if (!channel->Gone() && modes != channel->Modes())
        channel->SetModes(modes);
}

void TIRCClient::UserModes(QByteArrayView letters) {
    // Changes start from the current modes; letters other than i, o, s and w are ignored.
    int modes = FUserMode;
    bool plus = true;
    for (char letter : letters) {
        int flag = 0;
        if (letter == '+' || letter == '-')
            plus = letter == '+';
        else if (letter == 'i')
            flag = umInvisible;
        else if (letter == 'o')
            flag = umOperator;
        else if (letter == 's')
            flag = umServerNotices;
        else if (letter == 'w')
            flag = umWallops;
        if (flag)
            modes = plus ? modes | flag : modes & ~flag;
    }
    // OnUserModeChanged fires only on a real change. OnUserMode has already run before this, for
    // every MODE on our nick.
    if (modes == FUserMode)
        return;
    FUserMode = modes;
    if (OnUserModeChanged)
        OnUserModeChanged(this);
}
