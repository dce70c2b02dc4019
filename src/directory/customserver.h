#pragma once
// Server records: one object per listed station that runs its query (ping attempts with a
// timeout and one retry) and holds the live state; its data is a station value.

#include "core/stationinfo.h"
#include "platform/icmp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

struct TRule {
    QString Name, Value;
};

// What a list column shows, whatever its position.
enum class TColumnKind { Name = 0, Ping = 1, Listeners = 2, Bitrate = 3, Uptime = 4, AvgTime = 5 };

// A list column: its caption and what it shows.
struct TServerColumn {
    QString Caption;
    TColumnKind ColumnKind;
};

// Query timers kept for reuse by the records of one list: making and deleting a timer for
// every query was a fifth of what a list update costs beyond its pings.
class TQueryTimerPool {
public:
    TQueryTimerPool() = default;
    ~TQueryTimerPool();
    TQueryTimerPool(const TQueryTimerPool&) = delete;
    TQueryTimerPool& operator=(const TQueryTimerPool&) = delete;

    std::unique_ptr<QTimer> Take();
    // `timer` stopped and disconnected; it may be inside its own timeout.
    void Give(std::unique_ptr<QTimer> timer);

private:
    std::vector<std::unique_ptr<QTimer>> FFree;
};

// "0" for 0 (or less), else "[Nd ][Nh ]Nm".
QString FormatDuration(int64_t seconds);

class TCustomServer {
public:
    using TQueryDone = std::function<void(TCustomServer*)>;

    TCustomServer() = default;
    virtual ~TCustomServer();
    TCustomServer(const TCustomServer&) = delete;
    TCustomServer& operator=(const TCustomServer&) = delete;

    virtual void Query(TQueryDone onQueryDone);
    virtual void FillRow(QStringList& strings) const = 0;
    virtual void QueryTimedOut();
    virtual void QueryFinished();

    void AddRule(const QString& name, const QString& value) { Rules.push_back({name, value}); }
    void ClearRules() { Rules.clear(); }
    // True while the record is being destroyed (its last event is firing).
    bool Destroying() const { return FDestroying; }

    // The flags side by side: a list holds tens of thousands of records.
    int32_t Timeout = 2000;
    bool Responding = false;
    bool Busy = false;

private:
    bool FDestroying = false;

public:
    int32_t RetryCount = 0;
    int32_t MaxRetries = 1;
    std::vector<TRule> Rules;
    std::unique_ptr<QTimer> QueryTimer;
    TQueryDone OnQueryDone;
    // Where the query timer comes from and goes back to (set by the list that queries the
    // record); without one, each query makes its own.
    std::weak_ptr<TQueryTimerPool> TimerPool;

protected:
    // Starts the attempt's timer; `onExpiry` runs when it fires while still current.
    void StartQueryTimer(int intervalMs, std::function<void()> onExpiry);
    void StopQueryTimer();
    // Ends a running query at destruction: timed out, no retry, its event fires once.
    void EndQueryForDestruction();
};

// A station's record: its query state, and its data as a station value (the base).
class TSCServer : public TCustomServer, public TStationInfo {
public:
    TSCServer(QString address, QString port);
    explicit TSCServer(TStationInfo station);
    ~TSCServer() override;

    static QList<TServerColumn> GetColumns();

    void Query(TQueryDone onQueryDone) override;
    void FillRow(QStringList& strings) const override;
    void QueryFinished() override;
    void BuildInfoRows();

    // The station's data as a value, to copy out of the list.
    const TStationInfo& Info() const { return *this; }

    // How the next attempt pings; an attempt keeps the mode it started with.
    TPingMode PingMode = TPingMode::ICMP;
    // Address of the page explaining how stations publish their song titles.
    static QString PluginInfoURL;

private:
    struct TPingTicket; // links a ping thread's result to its attempt
    void PingReplied(bool succeeded, uint32_t echoTime);
    void ReleaseTicket();

    std::shared_ptr<TPingTicket> FTicket;
    bool FPingFailed = false;
    TPingMode FAttemptMode = TPingMode::ICMP;
};
