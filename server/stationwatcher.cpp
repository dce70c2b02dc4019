/*
 * Polls the store's stations over plain TCP, with one check per station at a time. Each check
 * tries the reading methods in turn until one of them gives a reading. A 250 ms timer drives Tick.
 * Tick re-lists the stations once per interval through Refresh, and starts due targets while fewer
 * than MaxConnections checks run. The socket handlers report each outcome through queued calls to
 * TryMethod (the next method) or Finished. Finished records the result on the target, hands a
 * reading to the store and deletes the socket later.
 */
#include "stationwatcher.h"

#include "httprequest.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QUrl>

namespace {
// The order tried when a target has no method that answered last.
const TStationWatcher::TMethod AllMethods[] = {
    TStationWatcher::TMethod::IcecastStatus, TStationWatcher::TMethod::ShoutcastStats,
    TStationWatcher::TMethod::Shoutcast7, TStationWatcher::TMethod::IcyMetadata};

// The three status methods use fixed paths. IcyMetadata asks for the stream's own path, and "/"
// when the station has none. Example: "/my stream" is sent as "/my%20stream".
QByteArray PathFor(TStationWatcher::TMethod method, const QString& streamPath) {
    switch (method) {
    case TStationWatcher::TMethod::IcecastStatus:
        return "/status-json.xsl";
    case TStationWatcher::TMethod::ShoutcastStats:
        return "/stats?sid=1&json=1";
    case TStationWatcher::TMethod::Shoutcast7:
        return "/7.html";
    case TStationWatcher::TMethod::IcyMetadata:
        break;
    }
    return streamPath.isEmpty() ? QByteArray("/") : QUrl(streamPath).toEncoded();
}
} // namespace

// One station's check: the methods in turn, one connection at a time.
struct TStationWatcher::TCheck {
    QString Key, Host, Path;
    quint16 Port = 0;
    // Filled by Begin; TryMethod takes the front each time.
    std::vector<TMethod> Methods; // still to try, the next first
    TMethod Current = TMethod::IcecastStatus;
    std::unique_ptr<QTcpSocket> Socket;
    QByteArray Data;
    TIcyMetaReader Icy;
    // Restarted for each method, so the timeout counts per connection and not for the whole check.
    QTimer Deadline;
};

TStationWatcher::TStationWatcher(TStationStore& store, QObject* parent)
    : QObject(parent), FStore(store) {
    // Tick only compares times, so a short period just makes due checks start promptly.
    FTimer.setInterval(250);
    connect(&FTimer, &QTimer::timeout, this, &TStationWatcher::Tick);
}

TStationWatcher::~TStationWatcher() = default;

void TStationWatcher::Start() {
    // The clock must run before Refresh, because Refresh stamps each Due from it.
    FClock.start();
    Refresh();
    FTimer.start();
}

// Refresh only adds stations whose key is not yet indexed. Targets already listed keep the address
// they were given, and no target is removed.
void TStationWatcher::Refresh() {
    FStoreVersion = FStore.Version();
    const qint64 now = FClock.elapsed();
    const qint64 interval = qint64(IntervalSeconds) * 1000;
    for (const TStation& s : FStore.Stations()) {
        const QString key = s.Key();
        if (Skip.contains(key) || FIndex.contains(key))
            continue;
        TTarget t;
        t.Key = key;
        if (s.StreamURL.isEmpty()) {
            t.Host = s.Host;
            t.Port = quint16(s.Port);
        } else {
            // A stream address supplies host, port (80 when the URL names none) and path. The path
            // later picks the mount on a status page and the request path for IcyMetadata.
            const QUrl url(s.StreamURL);
            t.Host = url.host();
            t.Port = quint16(url.port(80));
            t.Path = url.path();
        }
        // A station with no host or a port of 0 cannot be reached and is not listed.
        if (t.Host.isEmpty() || t.Port == 0)
            continue;
        // Due at once: the connection limit staggers them, and each keeps its own interval.
        t.Due = now;
        FIndex.insert(key, FTargets.size());
        FTargets.push_back(std::move(t));
    }
    FNextRefresh = now + interval;
    if (Log)
        Log(QStringLiteral(
                "watcher: %1 station(s) watched; %2 reading(s), %3 failed check(s) so far")
                .arg(FTargets.size())
                .arg(FStats.Readings)
                .arg(FStats.Failures));
}

// Targets are visited in list order, so when every slot is taken the earlier targets start first
// and the rest wait for a later tick.
void TStationWatcher::Tick() {
    const qint64 now = FClock.elapsed();
    if (now >= FNextRefresh)
        Refresh();
    for (TTarget& t : FTargets) {
        if (int(FChecks.size()) >= MaxConnections)
            break;
        if (t.Due <= now)
            Begin(t);
    }
}

void TStationWatcher::Begin(TTarget& target) {
    // The next check is due an interval later, and later still for a station that keeps
    // failing (up to eight intervals).
    const qint64 interval = qint64(IntervalSeconds) * 1000;
    // Example with 60 s: no failures means 60 s; two failures 4 × 60 = 240 s; five or more are
    // capped at 8 × 60 = 480 s. Due moves forward before the check runs, so later ticks do not
    // start the same target again while its check is in flight.
    target.Due = FClock.elapsed() + interval * (1 << qMin(3, target.Failures));
    auto check = std::make_unique<TCheck>();
    check->Key = target.Key;
    check->Host = target.Host;
    check->Port = target.Port;
    check->Path = target.Path;
    // The method that answered last comes first, then the rest in AllMethods order without
    // repeating it.
    if (target.Method)
        check->Methods.push_back(*target.Method);
    for (TMethod m : AllMethods)
        if (!target.Method || m != *target.Method)
            check->Methods.push_back(m);
    // The TCheck sits behind a unique_ptr, so this reference stays valid after the pointer moves
    // into FChecks.
    TCheck& c = *check;
    FChecks.push_back(std::move(check));
    FStats.MaxInFlight = qMax(FStats.MaxInFlight, int(FChecks.size()));
    TryMethod(c);
}

void TStationWatcher::TryMethod(TCheck& c) {
    // All methods failed: the check ends without a reading.
    if (c.Methods.empty()) {
        Finished(&c, std::nullopt);
        return;
    }
    c.Current = c.Methods.front();
    c.Methods.erase(c.Methods.begin());
    c.Data.clear();
    c.Icy = TIcyMetaReader();
    // Replacing Socket destroys the previous method's socket. TryMethod runs from a queued call,
    // so none of that socket's handlers is on the stack then.
    c.Socket = std::make_unique<QTcpSocket>();
    c.Deadline.setSingleShot(true);
    // Drops the previous method's timeout handler, so only the current socket's one fires.
    c.Deadline.disconnect();
    ++FStats.Connections;
    QTcpSocket* socket = c.Socket.get();
    TCheck* check = &c;
    // The queued call first looks the check up in FChecks. A call that arrives after Finished has
    // freed the check does nothing.
    const auto next = [this, check] {
        // Leaves the socket's own signal handler before the socket goes.
        QMetaObject::invokeMethod(
            this,
            [this, check] {
                for (const auto& owned : FChecks)
                    if (owned.get() == check) {
                        TryMethod(*check);
                        return;
                    }
            },
            Qt::QueuedConnection);
    };
    const auto succeed = [this, check](const TStationReading& reading) {
        QMetaObject::invokeMethod(
            this,
            [this, check, reading] {
                for (const auto& owned : FChecks)
                    if (owned.get() == check) {
                        Finished(check, reading);
                        return;
                    }
            },
            Qt::QueuedConnection);
    };
    // The socket is the context object, so the handler goes when the socket is destroyed.
    connect(&c.Deadline, &QTimer::timeout, socket, [socket, next] {
        socket->disconnect();
        socket->abort();
        next();
    });
    connect(socket, &QTcpSocket::connected, socket, [check, socket] {
        // A one-shot HTTP/1.0 request with "Connection: close"; the status pages end when the
        // server closes the connection.
        socket->write("GET " + PathFor(check->Current, check->Path) + " HTTP/1.0\r\nHost: " +
                      check->Host.toUtf8() + ':' + QByteArray::number(check->Port) +
                      "\r\nUser-Agent: sonavire-service\r\nIcy-MetaData: 1\r\n"
                      "Connection: close\r\n\r\n");
    });
    connect(socket, &QTcpSocket::errorOccurred, socket,
            [socket, next](QAbstractSocket::SocketError e) {
                // Other errors, such as a refused connection or an unknown host, give up this
                // method.
                if (e == QAbstractSocket::RemoteHostClosedError)
                    return; // the end of a status page; handled by disconnected
                socket->disconnect();
                next();
            });
    // Stream bytes go to the reader, which bounds the head and the audio it skips. Status pages
    // are collected until the server closes the connection, up to MaxStatusBytes.
    connect(socket, &QTcpSocket::readyRead, socket, [check, socket, next, succeed] {
        const QByteArray bytes = socket->readAll();
        if (check->Current == TMethod::IcyMetadata) {
            switch (check->Icy.Feed(bytes)) {
            case TIcyMetaReader::TStatus::NeedMore:
                return;
            case TIcyMetaReader::TStatus::Done:
                // Aborted before succeeding, so no more bytes arrive for a check that is already
                // done.
                socket->disconnect();
                socket->abort();
                succeed(check->Icy.Reading());
                return;
            case TIcyMetaReader::TStatus::Failed:
                socket->disconnect();
                socket->abort();
                next();
                return;
            }
        }
        // Each IcyMetadata case returns, so only the status methods reach this line.
        check->Data += bytes;
        if (check->Data.size() > MaxStatusBytes) { // endless headers or an endless page
            socket->disconnect();
            socket->abort();
            next();
        }
    });
    connect(socket, &QTcpSocket::disconnected, socket, [check, socket, next, succeed] {
        socket->disconnect();
        if (check->Current == TMethod::IcyMetadata) {
            // For a stream, a close before the first metadata block means no reading from this
            // method.
            next();
            return;
        }
        // The head must parse within MaxHead bytes and answer 200; anything else moves on to the
        // next method.
        const THttpResponseParse head = ParseHttpResponseHead(check->Data, TIcyMetaReader::MaxHead);
        if (head.Status != THttpResponseParse::TStatus::OK || head.Head.Code != 200) {
            next();
            return;
        }
        // FrameSize is the length of the head, so the body is what follows it.
        const QByteArrayView body = QByteArrayView(check->Data).sliced(head.FrameSize);
        std::optional<TStationReading> reading;
        switch (check->Current) {
        case TMethod::IcecastStatus:
            reading = ParseIcecastStatus(body, check->Path);
            break;
        case TMethod::ShoutcastStats:
            reading = ParseShoutcastStats(body, QDateTime::currentSecsSinceEpoch());
            break;
        case TMethod::Shoutcast7:
            reading = ParseShoutcast7(body);
            break;
        case TMethod::IcyMetadata:
            break;
        }
        if (reading)
            succeed(*reading);
        else
            next();
    });
    // The deadline covers connecting, sending and the whole read.
    c.Deadline.start(TimeoutMs);
    socket->connectToHost(c.Host, c.Port);
}

void TStationWatcher::Finished(TCheck* check, std::optional<TStationReading> reading) {
    const QString key = check->Key;
    const TMethod method = check->Current;
    // A failure also forgets the remembered method, so the next check tries them all in the
    // default order. Failures sets the back-off that Begin applies.
    if (const auto it = FIndex.find(key); it != FIndex.end()) {
        TTarget& t = FTargets[*it];
        if (reading) {
            t.Method = method;
            t.Failures = 0;
        } else {
            t.Method.reset();
            ++t.Failures;
        }
    }
    if (reading) {
        ++FStats.Readings;
        // SetLive may call the store's OnSongChanged before this returns.
        FStore.SetLive(key, *reading);
    } else {
        ++FStats.Failures;
    }
    // The check goes after this call returns: its socket may still be on the stack.
    for (auto it = FChecks.begin(); it != FChecks.end(); ++it)
        if (it->get() == check) {
            std::unique_ptr<TCheck> done = std::move(*it);
            FChecks.erase(it);
            done->Deadline.stop();
            if (done->Socket) {
                done->Socket->disconnect();
                done->Socket->abort();
            }
            QTcpSocket* socket = done->Socket.release();
            if (socket)
                socket->deleteLater();
            break;
        }
    // Called after the check left FChecks, so InFlight no longer counts it.
    if (OnChecked)
        OnChecked(key, reading ? std::optional<TMethod>(method) : std::nullopt);
}
