#pragma once
// Server-list sources: fetch the list of servers, turn it into records, query every record
// with at most MaxConcurrent queries in flight, and report each finished record, the
// progress and the end of the update.

#include "customserver.h"
#include "net/HttpProt.h"

#include <QBuffer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TWorkerThread;

// What a list creates: its record class and the columns that class shows.
struct TServerClass {
    std::function<std::unique_ptr<TCustomServer>(const QString& address, const QString& port)>
        Create;
    std::function<QList<TServerColumn>()> GetColumns;
};

class TCustomServerList : public QObject {
    Q_OBJECT
public:
    explicit TCustomServerList(QObject* parent = nullptr);
    ~TCustomServerList() override;

    virtual TServerClass GetServerClass() const = 0;
    virtual void Abort();
    virtual void RefreshAll();
    virtual void RefreshServers(const std::vector<TCustomServer*>& records) = 0;

    // Hands a record this list created to the caller (the window that shows it); null when
    // the list does not own it (a record given to RefreshServers).
    std::unique_ptr<TCustomServer> Release(TCustomServer* record);

    enum class TListState { Idle, Fetching, Querying };
    TListState ListState = TListState::Idle;
    int MaxConcurrent = 15;
    int InFlight = 0;
    int NextIndex = 0;
    bool Aborted = false;
    bool ShuttingDown = false; // set when the program ends: nothing more is started or reported
    // Why the last update got no list, for the user; empty when the list came (or the user
    // stopped the update).
    QString FailureText;
    std::vector<TCustomServer*> Servers; // the current update's records, not owned
    QTimer ListTimer;

    std::function<void(TCustomServerList*)> OnComplete;
    std::function<void(TCustomServerList*, TCustomServer*)> OnStation;
    std::function<void(TCustomServerList*, int percent, const QString& text)> OnProgress;

protected:
    virtual void FetchList() = 0;
    virtual void ListReceived();
    virtual void CancelFetch() = 0;
    virtual void Dispatch();

    void Progress(int percent, const QString& text);
    // Records why this update got no list (the first reason counts).
    void Fail(const QString& text);
    // The directory's host and port, for messages.
    virtual QString DirectoryAddress() const { return {}; }
    // Takes ownership of a record this list created.
    TCustomServer* Adopt(std::unique_ptr<TCustomServer> record);
    // Frees the records nobody claimed, when no query can still use them.
    void FreeUnclaimed();

private:
    void RecordDone(TCustomServer* record);
    void EndUpdate();

    // Records this list made, in the order made; a released one leaves an empty slot until
    // the next update. Records are released about in the order they are queried, so the
    // search starts at the first slot still held.
    std::vector<std::unique_ptr<TCustomServer>> FOwned;
    size_t FFirstOwned = 0;
    // Queries hold a weak reference: a record that outlives the list does not call back.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::shared_ptr<TQueryTimerPool> FTimerPool = std::make_shared<TQueryTimerPool>();
};

class TCustomHTTPServerList : public TCustomServerList {
    Q_OBJECT
public:
    explicit TCustomHTTPServerList(QObject* parent = nullptr);

    QString BaseURL;
    QString ExtraQuery;
    THttpCli Http;
    QByteArray Document;
    // The HTTP proxy for list downloads (never SOCKS); empty host: direct.
    QString ProxyHost, ProxyPort, ProxyUsername, ProxyPassword;

    // A document larger than this is cut off there (and parsed as far as it goes).
    static constexpr qint64 MaxDocumentSize = qint64(64) << 20;

protected:
    void FetchList() override;
    QString DirectoryAddress() const override;
    void CancelFetch() override;

private:
    std::unique_ptr<QBuffer> FStream;
    // The list document came: the request's end that follows is no failure, even while the
    // list is still being read.
    bool FDocumentEnded = false;
};

class TSCServerList : public TCustomHTTPServerList {
    Q_OBJECT
public:
    explicit TSCServerList(QObject* parent = nullptr);
    ~TSCServerList() override;

    TServerClass GetServerClass() const override;
    void RefreshServers(const std::vector<TCustomServer*>& records) override;

    qint64 TotalListeners = 0; // wide: counts from the directory are summed as given
    int32_t StationCount = 0;
    // How stations are pinged by queries that start from now on.
    TPingMode PingMode = TPingMode::ICMP;
    // The thread a received list inflates on while its records are read here; none: the list
    // inflates on this thread first, in slices too.
    TWorkerThread* Worker = nullptr;

    // Decompresses and parses Document into records (found in Servers or created), at once.
    void ParseDocument();
    // A received list is decompressed and parsed in slices of about this many milliseconds,
    // so that the event loop keeps running.
    static constexpr int SliceMs = 15;

protected:
    void ListReceived() override;
    void Dispatch() override;

private:
    struct TParseJob;
    // Records are decoded this many bytes of list at a time between looks at the clock.
    static constexpr qsizetype ChunkBytes = 64 * 1024;
    void StartParse();
    // Puts a decoded station into its record (found by address and port, whose hash is given,
    // or created).
    void Merge(TStationInfo&& station, size_t hash);
    bool ParseSlice(int budgetMs); // true when the list is done
    void ContinueParse();
    std::unique_ptr<TParseJob> FJob;
    QTimer FNextSlice;
};
