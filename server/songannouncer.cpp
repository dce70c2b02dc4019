#include "songannouncer.h"

#include "chat/ircusers.h"

#include <QDateTime>
#include <QUrl>

const QString TSongAnnouncer::Channel = QStringLiteral("#svstu");

namespace {
// A value cannot hold the line's backslash delimiter nor control characters (the client ends a
// value at either).
QString Value(QString text) {
    for (QChar& c : text)
        if (c == u'\\' || c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    return text.trimmed();
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

TSongAnnouncer::TSongAnnouncer(const QString& host, quint16 port, const QString& nick,
                               QObject* parent)
    : QObject(parent) {
    FClient.Server = host;
    FClient.Port = QString::number(port);
    FClient.SetNick(nick);
    FClient.AltNick = nick + "_";
    FClient.Username = QStringLiteral("announcer");
    FClient.RealName = QStringLiteral("Sonavire song announcer");
    FClient.OnConnect = [](TIRCClient* c) { c->Join(Channel); };
    FClient.OnJoined = [this](TIRCClient* c, TChannel* channel) {
        if (!channel || channel->Name().compare(Channel, Qt::CaseInsensitive) != 0)
            return;
        // Programs take song lines only from us with voice or operator status: where the
        // server lets us (we made the channel), nobody else may speak there, and we keep voice
        // should we lose operator status. Elsewhere the server refuses and nothing changes.
        c->SendLine(QStringLiteral("MODE %1 +mt").arg(Channel));
        c->SendLine(QStringLiteral("MODE %1 +v %2").arg(Channel, c->Nick()));
        Connected();
    };
    FClient.OnDisconnect = [this](TIRCClient*) { Lost(); };
    // A nick the server will not take (too long, bad characters) would leave the logon
    // hanging until the server's timeout: say so and try again later.
    FClient.OnUnknownCommand = [this](TIRCClient* c, TUser*, const QString& command,
                                      const QString& text) {
        if (command != QLatin1String("432"))
            return;
        if (Log)
            Log(QStringLiteral("announcer: the server refuses the nick '%1' (%2); choose another "
                               "with --irc-nick")
                    .arg(c->Nick(), text.section(QStringLiteral(" :"), 1).isEmpty()
                                        ? text
                                        : text.section(QStringLiteral(" :"), 1)));
        QMetaObject::invokeMethod(
            this, [this] { FClient.Disconnect(true); }, Qt::QueuedConnection);
    };
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, [this] {
        if (Log)
            Log(QStringLiteral("announcer: connecting to %1:%2").arg(FClient.Server, FClient.Port));
        FClient.Connect();
    });
    connect(&FSend, &QTimer::timeout, this, &TSongAnnouncer::SendSome);
    connect(&FReport, &QTimer::timeout, this, &TSongAnnouncer::ReportQueue);
}

void TSongAnnouncer::Start() {
    Retry.Reset();
    FSend.setInterval(qMax(10, int(1000 / LinesPerSecond / 2)));
    FReport.setInterval(QueueReportMs);
    FReport.start();
    FRetry.start(0);
}

void TSongAnnouncer::Connected() {
    FInChannel = true;
    Retry.Reset();
    FTokens = Burst;
    FLastRefill = NowMs();
    if (Log)
        Log(QStringLiteral("announcer: in %1 as %2 on %3:%4")
                .arg(Channel, FClient.Nick(), FClient.Server, FClient.Port));
    FSend.start();
    SendSome();
}

void TSongAnnouncer::Lost() {
    FInChannel = false;
    FSend.stop();
    if (Log)
        Log(QStringLiteral("announcer: not connected to %1:%2; trying again in %3 s "
                           "(%4 line(s) queued)")
                .arg(FClient.Server, FClient.Port)
                .arg(Retry.Peek() / 1000.0)
                .arg(FPending.size()));
    FRetry.start(Retry.Next());
}

QString TSongAnnouncer::ServerOf(const TStation& station) {
    if (station.StreamURL.isEmpty())
        return station.Host + u':' + QString::number(station.Port);
    const QUrl url(station.StreamURL);
    // As the client splits a stream address: host, then the port followed by the path.
    return url.host() + u':' + QString::number(url.port(80)) + url.path();
}

QString TSongAnnouncer::LineFor(const TStation& station) {
    const QString fixed = QStringLiteral("\\genre\\%1\\server\\%2\\bitrate\\%3\\")
                              .arg(Value(station.Genre).left(60), Value(ServerOf(station)))
                              .arg(station.Bitrate);
    // The song and the station name share what is left, the song first.
    const int room = MaxLineBytes - int(fixed.toUtf8().size()) - int(sizeof("\\song\\\\title\\\\"));
    QString song = Value(station.SongTitle), title = Value(station.Name);
    while (song.toUtf8().size() + title.toUtf8().size() > room && !title.isEmpty())
        title.chop(qMax<qsizetype>(1, title.size() / 4));
    while (song.toUtf8().size() > room && !song.isEmpty())
        song.chop(qMax<qsizetype>(1, song.size() / 8));
    return fixed + QStringLiteral("song\\%1\\title\\%2\\").arg(song, title);
}

void TSongAnnouncer::Announce(const TStation& station) {
    const QString key = station.Key();
    const QString song = Value(station.SongTitle);
    if (song.isEmpty())
        return;
    if (FPending.contains(key)) {
        if (FLastSong.value(key) == song) { // back to the song already announced
            FPending.remove(key);
            FPendingSong.remove(key);
            return;
        }
        FPending[key] = LineFor(station); // keeps its place in the queue
        FPendingSong[key] = song;
        return;
    }
    if (FLastSong.value(key) == song)
        return;
    FPending.insert(key, LineFor(station));
    FPendingSong.insert(key, song);
    FOrder.push_back(key);
    if (FInChannel)
        SendSome();
}

void TSongAnnouncer::SendSome() {
    if (!FInChannel)
        return;
    const qint64 now = NowMs();
    FTokens = qMin<double>(Burst, FTokens + (now - FLastRefill) * LinesPerSecond / 1000.0);
    FLastRefill = now;
    while (FTokens >= 1 && !FOrder.empty()) {
        const QString key = FOrder.front();
        FOrder.pop_front();
        const auto it = FPending.find(key);
        if (it == FPending.end())
            continue; // withdrawn
        const QString line = *it;
        FPending.erase(it);
        FLastSong[key] = FPendingSong.take(key);
        FTokens -= 1;
        Say(line);
        if (OnSent)
            OnSent(key, line);
    }
}

void TSongAnnouncer::Say(const QString& text) {
    FClient.Say(Channel, text);
    ++FSent;
}

void TSongAnnouncer::ReportQueue() {
    const qsizetype length = FPending.size();
    if ((length > 0 || FReportedLength > 0) && Log)
        Log(QStringLiteral("announcer: %1 line(s) queued, %2 sent").arg(length).arg(FSent));
    FReportedLength = length;
}
