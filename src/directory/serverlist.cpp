/*
 * Fetches a station list over HTTP and then queries its records a few at a time. TCustomServerList
 * moves an update through Fetching, Querying and Idle: FetchList starts the download, the
 * document's end or a failure calls ListReceived, Dispatch keeps up to MaxConcurrent queries in
 * flight, each answer returns through RecordDone, and EndUpdate reports completion.
 * TCustomHTTPServerList gathers the document from the HTTP client's events. TSCServerList decodes
 * the document in timed slices, merging stations by address and port into records the list owns,
 * before the queries begin.
 */
#include "serverlist.h"

#include "core/httpurl.h"
#include "core/netutils.h"
#include "core/trace.h"
#include "core/workerthread.h"
#include "listdecompress.h"
#include "stationindex.h"
#include "stationlistdecoder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

// ---- TCustomServerList

TCustomServerList::TCustomServerList(QObject* parent) : QObject(parent) {
    // The timer is single-shot and restarted by every data chunk, so it measures 30 seconds of
    // silence rather than the whole download.
    ListTimer.setInterval(30000);
    ListTimer.setSingleShot(true);
    connect(&ListTimer, &QTimer::timeout, this, [this] {
        // Only a fetch times out. Fail runs before Abort because Fail records nothing once Aborted
        // is set.
        if (ListState == TListState::Fetching) {
            Progress(0, "List Timed Out");
            Fail("Could not reach the station directory at " + DirectoryAddress() + ": timed out");
            Abort();
        }
    });
}

TCustomServerList::~TCustomServerList() {
    ShuttingDown = true;
    // Query callbacks hold only a weak_ptr to FAlive, so once it is reset they return without
    // touching this list.
    FAlive.reset(); // records still querying end their query without reaching us
}

void TCustomServerList::Progress(int percent, const QString& text) {
    if (OnProgress && !ShuttingDown)
        OnProgress(this, percent, text);
}

TCustomServer* TCustomServerList::Adopt(std::unique_ptr<TCustomServer> record) {
    FOwned.push_back(std::move(record));
    return FOwned.back().get();
}

std::unique_ptr<TCustomServer> TCustomServerList::Release(TCustomServer* record) {
    // Released slots stay as null pointers, and FFirstOwned moves past a leading run of them. A
    // record that is not owned, or was already released, gives nullptr.
    for (size_t i = FFirstOwned; i < FOwned.size(); ++i) {
        if (FOwned[i].get() != record)
            continue;
        std::unique_ptr<TCustomServer> owned = std::move(FOwned[i]);
        while (FFirstOwned < FOwned.size() && !FOwned[FFirstOwned])
            ++FFirstOwned;
        return owned;
    }
    return nullptr;
}

void TCustomServerList::FreeUnclaimed() {
    // Records are freed only when no update runs and no query is in flight, because a running
    // query's callback still uses its record.
    if (ListState == TListState::Idle && InFlight == 0) {
        FOwned.clear();
        FFirstOwned = 0;
    }
}

void TCustomServerList::RefreshAll() {
    // Servers is cleared first, so every record not released is freed before the new fetch.
    Servers.clear();
    FreeUnclaimed();
    FetchList();
}

void TCustomServerList::Fail(const QString& text) {
    if (FailureText.isEmpty() && !Aborted)
        FailureText = text;
}

void TCustomServerList::Abort() {
    if (ShuttingDown)
        return;
    if (!Aborted)
        Progress(-1, "Aborting Updates");
    Aborted = true;
    // While querying, setting Aborted is enough to stop Dispatch starting more queries; those in
    // flight still finish through RecordDone.
    if (ListState == TListState::Fetching)
        CancelFetch();
}

void TCustomServerList::ListReceived() {
    ListState = TListState::Querying;
    NextIndex = 0;
    Dispatch();
}

void TCustomServerList::Dispatch() {
    if (ShuttingDown)
        return;
    // Fills every free slot. The update ends only when Querying with nothing in flight, and
    // EndUpdate then sets Idle.
    while (InFlight < MaxConcurrent) {
        if (NextIndex >= int(Servers.size()) || Aborted) {
            if (ListState == TListState::Querying && InFlight == 0)
                EndUpdate();
            return;
        }
        // Counts finished queries: with 200 records, NextIndex 50 and InFlight 10, this gives
        // 40*100/200 = 20%.
        Progress((NextIndex - InFlight) * 100 / qMax(1, int(Servers.size())), "Updating Servers");
        TCustomServer* record = Servers[size_t(NextIndex)];
        // The counts are updated before Query, so they are already right if the callback runs
        // before Query returns.
        ++InFlight;
        ++NextIndex;
        record->TimerPool = FTimerPool;
        record->Query([this, alive = std::weak_ptr<bool>(FAlive)](TCustomServer* r) {
            if (!alive.expired())
                RecordDone(r);
        });
    }
}

void TCustomServerList::RecordDone(TCustomServer* record) {
    if (ShuttingDown)
        return;
    // A record being destroyed by its owner is not handed out again.
    if (OnStation && !Aborted && !record->Destroying())
        OnStation(this, record);
    --InFlight;
    Dispatch();
}

void TCustomServerList::EndUpdate() {
    ListTimer.stop();
    ListState = TListState::Idle;
    Progress(0, "Updates Complete");
    if (OnComplete)
        OnComplete(this);
}

// ---- TCustomHTTPServerList

TCustomHTTPServerList::TCustomHTTPServerList(QObject* parent) : TCustomServerList(parent) {
    Http.OnDocBegin = [this](THttpCli* h) {
        FStream = std::make_unique<QBuffer>();
        FStream->open(QIODevice::WriteOnly);
        h->ReceiveStream = FStream.get();
    };
    Http.OnDocData = [this](THttpCli* h, const char*, int) {
        ListTimer.start(); // the 30 seconds count from the last data
        Progress(-1, "Server List (" + QString::number(FStream ? FStream->size() : 0) + ")");
        // Past MaxDocumentSize the download is aborted, and OnDocEnd also cuts the kept bytes to
        // that size.
        if (h->ReceivedCount > MaxDocumentSize) {
            ConsoleWrite("server list larger than " + QString::number(MaxDocumentSize) +
                             " bytes: cut off",
                         PerfOut);
            h->Abort();
        }
    };
    Http.OnDocEnd = [this](THttpCli* h) {
        // The stream is detached before FStream is freed, so the client holds no pointer to it.
        h->ReceiveStream = nullptr;
        // Tells OnStateChange that the Ready state that follows is not a failure.
        FDocumentEnded = true;
        if (h->StatusCode >= 400)
            Fail("The station directory at " + DirectoryAddress() + " answered " +
                 QString::number(h->StatusCode) + " " + h->ReasonText.trimmed());
        if (FStream) {
            Document = FStream->data().left(qMin<qint64>(h->ReceivedCount, MaxDocumentSize));
            FStream.reset();
        }
        // Runs only from Fetching, so it does not start a second time after CancelFetch has
        // already run ListReceived.
        if (ListState == TListState::Fetching)
            ListReceived();
    };
    Http.OnStateChange = [this](THttpCli* h) {
        if (h->State() == httpReady && ListState == TListState::Fetching && !FDocumentEnded) {
            // Ended without a document: the reason is the socket's ("Connection refused
            // (Error #10061)"), told in the words of a sentence.
            QString reason = h->ReasonText;
            if (reason.startsWith("HTTP ")) { // it answered, but not in HTTP
                Fail("The station directory at " + DirectoryAddress() +
                     " sent something that is not a station list");
            } else {
                // The socket's reason loses its error number and its first capital: "Connection
                // refused (Error #10061)" becomes "connection refused".
                reason.remove(QRegularExpression(" \\(Error #\\d+\\)$"));
                if (!reason.isEmpty())
                    reason[0] = reason[0].toLower();
                Fail("Could not reach the station directory at " + DirectoryAddress() + ": " +
                     (reason.isEmpty() ? QString("no answer") : reason));
            }
            ListReceived();
        }
    };
}

QString TCustomHTTPServerList::DirectoryAddress() const {
    const THttpUrl url = ParseHttpUrl(BaseURL);
    return url.Host + ":" + (url.Port.isEmpty() ? QStringLiteral("80") : url.Port);
}

void TCustomHTTPServerList::FetchList() {
    Aborted = false;
    FailureText.clear();
    FDocumentEnded = false;
    ListState = TListState::Fetching;
    ListTimer.start();
    Progress(-1, "Server List");
    try {
        Http.URL = BaseURL + ExtraQuery;
        Http.Proxy = ProxyHost;
        Http.ProxyPort = ProxyHost.isEmpty() ? QStringLiteral("80") : ProxyPort;
        Http.ProxyUsername = ProxyUsername;
        Http.ProxyPassword = ProxyPassword;
        Http.GetAsyncWhenReady(); // after an abort, once the aborted request has ended
    } catch (const EError& e) {
        // The state stays Fetching and ListTimer keeps running, so the timeout ends this update.
        Progress(-1, e.Message());
    }
}

void TCustomHTTPServerList::CancelFetch() {
    // Aborting ends the request; its end (document or Ready) runs ListReceived once.
    Http.Abort();
    // If the abort left the client already Ready, no end event will come, so the list moves on
    // here instead.
    if (Http.State() == httpReady && ListState == TListState::Fetching)
        ListReceived();
}

// ---- TSCServerList

TSCServerList::TSCServerList(QObject* parent) : TCustomHTTPServerList(parent) {
    FNextSlice.setSingleShot(true);
    FNextSlice.setInterval(0);
    connect(&FNextSlice, &QTimer::timeout, this, &TSCServerList::ContinueParse);
}

TServerClass TSCServerList::GetServerClass() const {
    return {[](const QString& address, const QString& port) {
                return std::unique_ptr<TCustomServer>(new TSCServer(address, port));
            },
            &TSCServer::GetColumns};
}

// A list being decompressed and decoded, a slice at a time.
struct TSCServerList::TParseJob {
    ~TParseJob() {
        // Stops the worker's inflating; the worker holds its own shared_ptr, so the text outlives
        // the job.
        if (Background)
            Background->Cancel();
    }
    QElapsedTimer Clock;
    std::unique_ptr<TListDecompressor> Inflater;
    std::shared_ptr<TInflatingText> Background; // inflating on the worker thread
    std::unique_ptr<TStationListDecoder> Decoder;
    // The records of this update by address and port, for duplicates and refreshes.
    TStationIndex<TSCServer> Known;
    bool Checked = false;       // whether the text was found to be a list
    qsizetype DocumentSize = 0; // as received, to size the lookups by before the text is all in
};

TSCServerList::~TSCServerList() = default;

void TSCServerList::ListReceived() {
    if (FJob)
        return; // already parsing this list
    StartParse();
    ContinueParse();
}

void TSCServerList::StartParse() {
    FJob = std::make_unique<TParseJob>();
    FJob->Clock.start();
    FJob->DocumentSize = Document.size();
    if (Worker) {
        // With a worker thread the text inflates there while the slices decode it; without one,
        // each slice inflates in turn.
        FJob->Background = std::make_shared<TInflatingText>(std::move(Document));
        Worker->Post([text = FJob->Background] { text->Run(); });
    } else {
        FJob->Inflater = std::make_unique<TListDecompressor>(std::move(Document));
    }
    Document.clear();
    TotalListeners = 0;
    StationCount = 0;
}

void TSCServerList::Merge(TStationInfo&& station, size_t hash) {
    TotalListeners += std::max(0, station.NumPlayers); // a negative count is no listeners
    TSCServer* record = FJob->Known.Find(station.Address, station.Port, hash);
    if (record) {
        // The same address and port: the record keeps its own strings (the index reads them).
        QString address = std::move(record->Address), port = std::move(record->Port);
        static_cast<TStationInfo&>(*record) = std::move(station);
        record->Address = std::move(address);
        record->Port = std::move(port);
    } else {
        // A new record takes the value as it is (this list's records are TSCServer).
        record = static_cast<TSCServer*>(Adopt(std::make_unique<TSCServer>(std::move(station))));
        Servers.push_back(record);
        FJob->Known.Insert(record, hash);
    }
    record->Responding = true;
    // A station listed twice merges into one record but is counted twice, both here and in
    // TotalListeners.
    ++StationCount;
}

bool TSCServerList::ParseSlice(int budgetMs) {
    TParseJob& job = *FJob;
    QElapsedTimer slice;
    slice.start();
    const auto remainingMs = [&] { return budgetMs - int(slice.elapsed()); };
    if (!job.Decoder) {
        if (job.Background) {
            // Records are read while the rest of the text inflates.
            TInflatingText& text = *job.Background;
            // Waits within the budget for the first inflated bytes; if none arrive, it tries again
            // in the next slice.
            if (!text.WaitForMore(0, remainingMs()))
                return false;
            const TInflatingText::TProgress progress = text.Progress();
            job.Decoder = std::make_unique<TStationListDecoder>(text.Data(), progress.Available,
                                                                progress.Complete);
        } else {
            if (!job.Inflater->Step(budgetMs))
                return false;
            job.Decoder = std::make_unique<TStationListDecoder>(job.Inflater->TakeResult());
            job.Inflater.reset();
        }
        job.Checked = false;
        // Lists inflate to about four times their size or more.
        const qsizetype expected = qMax(job.Decoder->Size(), job.DocumentSize * 4);
        job.Known.Reserve(size_t(expected / 150) + Servers.size());
        // Records already listed, such as those RefreshServers sets, are indexed so that list
        // entries update them instead of adding duplicates.
        for (TCustomServer* s : Servers) {
            auto* station = static_cast<TSCServer*>(s);
            const size_t hash = TStationIndex<TSCServer>::HashOf(station->Address, station->Port);
            if (!job.Known.Find(station->Address, station->Port, hash))
                job.Known.Insert(station, hash);
        }
    }
    std::vector<size_t> hashes;
    for (;;) {
        if (job.Background) {
            const TInflatingText::TProgress progress = job.Background->Progress();
            job.Decoder->Extend(progress.Available, progress.Complete);
        }
        TStationListChunk chunk = job.Decoder->Next(ChunkBytes);
        if (!job.Checked && job.Decoder->HeaderRead()) {
            job.Checked = true;
            // Checked once, as soon as the header is read; a text that is not a list is reported,
            // but reading goes on.
            if (!job.Decoder->IsStationList())
                Fail("The station directory at " + DirectoryAddress() +
                     " sent something that is not a station list");
        }
        for (const QString& line : chunk.Diagnostics)
            ConsoleWrite(line, PerfOut);
        // The hashes first, each lookup's slot asked for ahead: the lookups then find it in the
        // cache instead of waiting for memory one station at a time.
        hashes.resize(chunk.Stations.size());
        for (size_t i = 0; i < chunk.Stations.size(); ++i) {
            hashes[i] =
                TStationIndex<TSCServer>::HashOf(chunk.Stations[i].Address, chunk.Stations[i].Port);
            job.Known.Prefetch(hashes[i]);
        }
        for (size_t i = 0; i < chunk.Stations.size(); ++i)
            Merge(std::move(chunk.Stations[i]), hashes[i]);
        if (chunk.Done)
            return true;
        // The decoder has used all the text so far, so this waits within the budget for more, or
        // else yields.
        if (job.Decoder->Waiting() &&
            !job.Background->WaitForMore(job.Decoder->Size(), remainingMs()))
            return false;
        if (remainingMs() <= 0)
            return false;
    }
}

void TSCServerList::ContinueParse() {
    if (!FJob)
        return;
    // An abort stops the reading too: the stations read so far stay, unqueried.
    const bool stopped = Aborted;
    if (!stopped && !ParseSlice(SliceMs)) {
        // A timer, not a posted call: other timers get their turn between slices.
        FNextSlice.start();
        return;
    }
    const qint64 took = FJob->Clock.elapsed();
    // The job is freed before the base ListReceived, so a later ListReceived can start a new parse
    // and any worker text is cancelled.
    FJob.reset();
    TCustomHTTPServerList::ListReceived();
    ConsoleWrite((stopped ? "Parse List stopped after " : "Parse List took ") +
                     QString::number(took) + " ms",
                 PerfOut);
}

void TSCServerList::ParseDocument() {
    StartParse();
    // Parses all at once in one-second slices, blocking the caller; no queries start.
    while (!ParseSlice(1000))
        ;
    FJob.reset();
}

void TSCServerList::Dispatch() {
    // Queries starting now ping the way the settings say now.
    for (int i = NextIndex; i < int(Servers.size()) && i < NextIndex + MaxConcurrent; ++i)
        static_cast<TSCServer*>(Servers[size_t(i)])->PingMode = PingMode;
    TCustomHTTPServerList::Dispatch();
}

void TSCServerList::RefreshServers(const std::vector<TCustomServer*>& records) {
    QString selection;
    for (size_t i = 0; i < records.size(); ++i) {
        auto* station = static_cast<TSCServer*>(records[i]);
        if (i > 0)
            selection += '\\';
        selection += UrlEncode(station->StreamURL.isEmpty() ? station->Address + ":" + station->Port
                                                            : station->StreamURL);
        // The name stays until a list entry for the record replaces its fields, so a record
        // missing from the answer keeps it.
        station->Name = "NOT RESPONDING";
    }
    ExtraQuery = "&ip=" + selection;
    // The given records become the list, so the parse indexes them and the answer updates them in
    // place.
    Servers = records;
    FetchList();
}
