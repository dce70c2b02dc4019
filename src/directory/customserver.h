#pragma once
// Server records: one object per listed station, with what the directory said about it, its
// query (ping attempts with a timeout and one retry), its row texts and its info rows.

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

enum class TPingMode { ICMP = 1, Off = 2 };

// A list column: its caption and what it shows, whatever its position.
struct TServerColumn {
    QString Caption;
    int ColumnKind; // 0 name, 1 ping, 2 listeners, 3 bit rate, 4 uptime, 5 avg time
};

// "0" for 0 (or less), else "[Nd ][Nh ]Nm".
QString FormatDuration(int64_t seconds);

class TCustomServer {
public:
    using TQueryDone = std::function<void(TCustomServer*)>;

    TCustomServer(QString address, QString port);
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

    QString Address, Port, QueryPort, Name;
    int32_t Timeout = 2000;
    int32_t Ping = 9999;
    bool Responding = false;
    int32_t RetryCount = 0;
    int32_t MaxRetries = 1;
    bool Busy = false;
    int32_t NumPlayers = 0;
    int32_t MaxPlayers = 0;
    std::vector<TRule> Rules;
    std::unique_ptr<QTimer> QueryTimer;
    TQueryDone OnQueryDone;

protected:
    // Starts the attempt's timer; `onExpiry` runs when it fires while still current.
    void StartQueryTimer(int intervalMs, std::function<void()> onExpiry);
    void StopQueryTimer();
    // Ends a running query at destruction: timed out, no retry, its event fires once.
    void EndQueryForDestruction();

private:
    bool FDestroying = false;
};

class TSCServer : public TCustomServer {
public:
    TSCServer(QString address, QString port);
    ~TSCServer() override;

    static QList<TServerColumn> GetColumns();

    void Query(TQueryDone onQueryDone) override;
    void FillRow(QStringList& strings) const override;
    void QueryFinished() override;
    void BuildInfoRows();

    // The station's key: StreamURL for non-zero stream types, else Address:Port.
    QString StationKey() const;

    // Derived display values.
    int SpeedLevel() const;
    int QualityLevel() const;
    bool TooFastFor(int connectionCapacity) const { return Bitrate > connectionCapacity; }
    enum class TListenerState { Empty, Partial, Full };
    TListenerState ListenerState() const;
    int BitrateSortKey() const { return StreamType == 1 ? Bitrate * 2 : Bitrate; }

    int32_t Bitrate = 0;
    int32_t AvgTime = 0;
    int32_t UptimeStart = 0;
    QString Genre, HomeURL, StreamURL, SongTitle, ChatIP, ButtonName;
    uint8_t StreamType = 0;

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
