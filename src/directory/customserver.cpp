/*
 * Runs timed queries of station records: TCustomServer marks itself Busy, starts a single-shot
 * timer, retries an unanswered attempt up to MaxRetries times, then calls the done handler.
 * TSCServer adds an ICMP ping to each attempt; the ping reaches its record through a shared ticket
 * that is cleared when the attempt ends, so a late result is dropped. It also fills the station's
 * row and info lines. Timers can come from a shared pool and go back to it when stopped.
 */
#include "customserver.h"

#include "asyncping.h"
#include "core/netutils.h"

#include <QTimer>

// Seconds are dropped and zero days or hours are left out: 90061 gives "1d 1h 1m", and 3600 gives
// "1h 0m".
QString FormatDuration(int64_t seconds) {
    if (seconds <= 0)
        return QStringLiteral("0");
    const int64_t days = seconds / 86400;
    const int64_t hours = seconds / 3600 - days * 24;
    const int64_t minutes = seconds / 60 - days * 1440 - hours * 60;
    QString text;
    if (days != 0)
        text += QString::number(days) + QLatin1String("d ");
    if (hours != 0)
        text += QString::number(hours) + QLatin1String("h ");
    return text + QString::number(minutes) + u'm';
}

// ---- TCustomServer

TCustomServer::~TCustomServer() {
    EndQueryForDestruction();
}

// Ends a running query as unanswered with no retry, so the done handler runs before the record
// goes. FDestroying makes this act at most once across the derived and base destructors.
void TCustomServer::EndQueryForDestruction() {
    if (!Busy || FDestroying)
        return;
    FDestroying = true;
    Responding = false;
    RetryCount = MaxRetries; // no retry
    QueryFinished();
}

TQueryTimerPool::~TQueryTimerPool() {
    for (std::unique_ptr<QTimer>& timer : FFree)
        timer.release()->deleteLater(); // one may be inside its own timeout still
}

std::unique_ptr<QTimer> TQueryTimerPool::Take() {
    if (FFree.empty())
        return std::make_unique<QTimer>();
    std::unique_ptr<QTimer> timer = std::move(FFree.back());
    FFree.pop_back();
    return timer;
}

void TQueryTimerPool::Give(std::unique_ptr<QTimer> timer) {
    FFree.push_back(std::move(timer));
}

// The handler checks that its timer is still the current one, so a timeout already queued from a
// timer that was stopped and pooled is ignored.
void TCustomServer::StartQueryTimer(int intervalMs, std::function<void()> onExpiry) {
    StopQueryTimer();
    const std::shared_ptr<TQueryTimerPool> pool = TimerPool.lock();
    QueryTimer = pool ? pool->Take() : std::make_unique<QTimer>();
    QueryTimer->setSingleShot(true);
    QTimer* timer = QueryTimer.get();
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, onExpiry = std::move(onExpiry)] {
        if (QueryTimer.get() == timer)
            onExpiry();
    });
    QueryTimer->start(intervalMs);
}

void TCustomServer::StopQueryTimer() {
    if (!QueryTimer)
        return;
    QueryTimer->stop();
    // Dropping the old handler keeps a pooled timer from calling back into this record.
    QueryTimer->disconnect();
    if (const std::shared_ptr<TQueryTimerPool> pool = TimerPool.lock())
        pool->Give(std::move(QueryTimer));
    else
        QueryTimer.release()->deleteLater(); // may be inside its own timeout
}

void TCustomServer::Query(TQueryDone onQueryDone) {
    Busy = true;
    OnQueryDone = std::move(onQueryDone);
    Responding = true;
    StartQueryTimer(Timeout, [this] { QueryTimedOut(); });
}

void TCustomServer::QueryTimedOut() {
    Responding = false;
    QueryFinished();
}

void TCustomServer::QueryFinished() {
    StopQueryTimer();
    // If the attempt was answered or the retries are used up, the count resets and the handler
    // gets the record. Otherwise the same query starts again with the same handler; with
    // MaxRetries at 2, an unanswered query runs three times.
    if (Responding || RetryCount >= MaxRetries) {
        RetryCount = 0;
        Busy = false;
        if (OnQueryDone) {
            const TQueryDone done = OnQueryDone; // the handler may start a new query
            done(this);
        }
        return;
    }
    ++RetryCount;
    Query(OnQueryDone);
}

// ---- TSCServer

struct TSCServer::TPingTicket {
    TSCServer* Record; // cleared on the UI thread when the attempt ends
};

QString TSCServer::PluginInfoURL = QStringLiteral("http://127.0.0.1:8740/plugin");

TSCServer::TSCServer(QString address, QString port) {
    Address = std::move(address);
    Port = std::move(port);
    QueryPort = Port;
}

TSCServer::TSCServer(TStationInfo station) : TStationInfo(std::move(station)) {}

TSCServer::~TSCServer() {
    EndQueryForDestruction();
    ReleaseTicket();
}

QList<TServerColumn> TSCServer::GetColumns() {
    using K = TColumnKind;
    return {{"StationName", K::Name}, {"Ping", K::Ping},        {"Listeners", K::Listeners},
            {"Bit Rate", K::Bitrate}, {"Avg Time", K::AvgTime}, {"Uptime", K::Uptime}};
}

void TSCServer::ReleaseTicket() {
    if (FTicket) {
        FTicket->Record = nullptr;
        FTicket.reset();
    }
}

// The base starts the timeout timer first. In ICMP mode, a fresh ticket replaces the old one so
// that a ping from an earlier attempt cannot end this one. In the other mode, the 100 ms timer
// replaces the timeout timer.
void TSCServer::Query(TQueryDone onQueryDone) {
    TCustomServer::Query(std::move(onQueryDone));
    FPingFailed = false;
    FAttemptMode = PingMode;
    if (FAttemptMode == TPingMode::ICMP) {
        ReleaseTicket();
        FTicket = std::make_shared<TPingTicket>(TPingTicket{this});
        StartAsyncPing(Address, [ticket = FTicket](const TPingResult& r) {
            if (ticket->Record)
                ticket->Record->PingReplied(r.Succeeded, r.EchoTime);
        });
    } else {
        // No pinging: the attempt ends after 100 ms as answered, keeping the directory's ping.
        StartQueryTimer(100, [this] {
            if (QueryTimer && Responding)
                QueryFinished();
        });
    }
    BuildInfoRows();
}

void TSCServer::PingReplied(bool succeeded, uint32_t echoTime) {
    // A result that arrives after the attempt ended is ignored. Echo times are capped at 9999 ms,
    // and a failed echo leaves FPingFailed for QueryFinished.
    if (!QueryTimer || !Responding)
        return;
    ReleaseTicket();
    Ping = int32_t(qMin<uint32_t>(echoTime, 9999));
    FPingFailed = !succeeded;
    QueryFinished();
}

void TSCServer::QueryFinished() {
    ReleaseTicket(); // a later result of this attempt is discarded
    // A failed ping turns the attempt unanswered, so the base may retry it. Any unanswered
    // attempt, and a record named "NOT RESPONDING", shows 9999.
    if (FAttemptMode == TPingMode::ICMP && FPingFailed) {
        Ping = 9999;
        Responding = false;
    }
    FPingFailed = false;
    if (!Responding)
        Ping = 9999; // no answer measured
    if (Name == QLatin1String("NOT RESPONDING"))
        Ping = 9999;
    TCustomServer::QueryFinished();
}

void TSCServer::FillRow(QStringList& strings) const {
    // Cells follow GetColumns' order; uptime runs from UptimeStart to now, or is "0" when
    // UptimeStart is unset.
    strings << Name << QString::number(Ping)
            << QString::number(NumPlayers) + "/" + QString::number(MaxPlayers)
            << QString::number(Bitrate) << FormatDuration(AvgTime)
            << (UptimeStart != 0 ? FormatDuration(UnixNow() - UptimeStart) : QString("0"));
}

void TSCServer::BuildInfoRows() {
    // Built once, from PluginInfoURL as it stands at the first call.
    static const QString unknownSong = "Unknown - See " + PluginInfoURL + " for more info";
    ClearRules();
    Rules.reserve(9);
    AddRule(QStringLiteral("Server URL"), HomeURL);
    AddRule(QStringLiteral("Current Song"), SongTitle.isEmpty() ? unknownSong : SongTitle);
    AddRule(QStringLiteral("Server Address"), ChatIP);
    AddRule(QStringLiteral("Server Name"), Name);
    AddRule(QStringLiteral("Genre"), Genre);
    AddRule(QStringLiteral("Average Listen Time"), FormatDuration(AvgTime));
    AddRule(QStringLiteral("Bitrate"), QString::number(Bitrate));
    AddRule(QStringLiteral("Listeners"),
            QString::number(NumPlayers) + u'/' + QString::number(MaxPlayers));
    if (UptimeStart != 0)
        AddRule(QStringLiteral("Total up time"), FormatDuration(UnixNow() - UptimeStart));
}
