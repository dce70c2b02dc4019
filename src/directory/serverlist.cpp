#include "serverlist.h"

#include "ServerListParser.h"
#include "listdecompress.h"
#include "net/httpparse.h"
#include "netutils.h"
#include "shell/trace.h"

#include <QElapsedTimer>
#include <QHash>
#include <unordered_map>

// ---- TCustomServerList

TCustomServerList::TCustomServerList(QObject* parent) : QObject(parent) {
    ListTimer.setInterval(30000);
    ListTimer.setSingleShot(true);
    connect(&ListTimer, &QTimer::timeout, this, [this] {
        if (ListState == 1) {
            Progress(0, "List Timed Out");
            Abort();
        }
    });
}

TCustomServerList::~TCustomServerList() {
    ShuttingDown = true;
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
    for (auto it = FOwned.begin(); it != FOwned.end(); ++it)
        if (it->get() == record) {
            std::unique_ptr<TCustomServer> owned = std::move(*it);
            FOwned.erase(it);
            return owned;
        }
    return nullptr;
}

void TCustomServerList::FreeUnclaimed() {
    if (ListState == 0 && InFlight == 0)
        FOwned.clear();
}

void TCustomServerList::RefreshAll() {
    Servers.clear();
    FreeUnclaimed();
    FetchList();
}

void TCustomServerList::Abort() {
    if (ShuttingDown)
        return;
    if (!Aborted)
        Progress(-1, "Aborting Updates");
    Aborted = true;
    if (ListState == 1)
        CancelFetch();
}

void TCustomServerList::ListReceived() {
    ListState = 2;
    NextIndex = 0;
    Dispatch();
}

void TCustomServerList::Dispatch() {
    if (ShuttingDown)
        return;
    while (InFlight < MaxConcurrent) {
        if (NextIndex >= int(Servers.size()) || Aborted) {
            if (ListState == 2 && InFlight == 0)
                EndUpdate();
            return;
        }
        Progress((NextIndex - InFlight) * 100 / qMax(1, int(Servers.size())), "Updating Servers");
        TCustomServer* record = Servers[size_t(NextIndex)];
        ++InFlight;
        ++NextIndex;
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
    ListState = 0;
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
        if (h->ReceivedCount > MaxDocumentSize) {
            ConsoleWrite("server list larger than " + QString::number(MaxDocumentSize) +
                             " bytes: cut off",
                         PerfOut);
            h->Abort();
        }
    };
    Http.OnDocEnd = [this](THttpCli* h) {
        h->ReceiveStream = nullptr;
        if (FStream) {
            Document = FStream->data().left(qMin<qint64>(h->ReceivedCount, MaxDocumentSize));
            FStream.reset();
        }
        if (ListState == 1)
            ListReceived();
    };
    Http.OnStateChange = [this](THttpCli* h) {
        if (h->State() == httpReady && ListState == 1)
            ListReceived(); // ended without a document
    };
}

void TCustomHTTPServerList::FetchList() {
    Aborted = false;
    ListState = 1;
    ListTimer.start();
    Progress(-1, "Server List");
    try {
        Http.URL = BaseURL + ExtraQuery;
        Http.Proxy = ProxyHost;
        Http.ProxyPort = ProxyHost.isEmpty() ? QStringLiteral("80") : ProxyPort;
        Http.ProxyUsername = ProxyUsername;
        Http.ProxyPassword = ProxyPassword;
        Http.GetAsync();
    } catch (const EError& e) {
        Progress(-1, e.Message());
    }
}

void TCustomHTTPServerList::CancelFetch() {
    // Aborting ends the request; its end (document or Ready) runs ListReceived once.
    Http.Abort();
    if (Http.State() == httpReady && ListState == 1)
        ListReceived();
}

// ---- TSCServerList

TSCServerList::TSCServerList(QObject* parent) : TCustomHTTPServerList(parent) {}

TServerClass TSCServerList::GetServerClass() const {
    return {[](const QString& address, const QString& port) {
                return std::unique_ptr<TCustomServer>(new TSCServer(address, port));
            },
            &TSCServer::GetColumns};
}

namespace {

// A decimal number between blanks; anything else (or out of range) counts as 0.
int32_t ToInt(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= ' ')
        --e;
    bool negative = false;
    if (b < e && (v[b] == '-' || v[b] == '+'))
        negative = v[b++] == '-';
    if (b == e)
        return 0;
    int64_t n = 0;
    for (; b < e; ++b) {
        if (v[b] < '0' || v[b] > '9')
            return 0;
        n = n * 10 + (v[b] - '0');
        if (n > int64_t(INT32_MAX) + 1)
            return 0;
    }
    n = negative ? -n : n;
    return n > INT32_MAX || n < INT32_MIN ? 0 : int32_t(n);
}

// The port after the first ":" of a trimmed "host:port" text when it is an integer, else "8000".
QString PortOf(QByteArrayView ip, qsizetype colon) {
    static const QString defaultPort = QStringLiteral("8000");
    if (colon < 0)
        return defaultPort;
    QByteArrayView port = ip.sliced(colon + 1);
    while (!port.isEmpty() && static_cast<unsigned char>(port.back()) <= ' ')
        port.chop(1);
    qsizetype digitsFrom = !port.isEmpty() && (port[0] == '-' || port[0] == '+') ? 1 : 0;
    if (port.size() == digitsFrom || port.size() - digitsFrom > 10)
        return defaultPort;
    int64_t n = 0;
    for (qsizetype i = digitsFrom; i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9')
            return defaultPort;
        n = n * 10 + (port[i] - '0');
    }
    return n <= INT32_MAX ? QString::fromLatin1(port) : defaultPort;
}

} // namespace

// A list being decompressed and parsed, a slice at a time.
struct TSCServerList::TParseJob {
    enum {
        IP,
        HostName,
        Genre,
        NumPlayers,
        MaxPlayers,
        BitRate,
        AvgTime,
        UpTime,
        ChatIP,
        Url,
        SongTitle,
        PingField,
        Type,
        BNum,
        FieldTotal
    };
    QElapsedTimer Clock;
    std::unique_ptr<TListDecompressor> Inflater;
    std::unique_ptr<TServerListParser> Parser;
    int Index[FieldTotal];
    // The records of this update by address and port, for duplicates and refreshes.
    std::unordered_map<QString, TSCServer*> Known;
    // Genres and button names repeat across a list: one string each.
    std::vector<std::pair<QByteArray, QString>> Shared;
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
    FJob->Inflater = std::make_unique<TListDecompressor>(std::move(Document));
    Document.clear();
    TotalListeners = 0;
    StationCount = 0;
}

bool TSCServerList::ParseSlice(int budgetMs) {
    TParseJob& job = *FJob;
    QElapsedTimer slice;
    slice.start();
    if (!job.Parser) {
        if (!job.Inflater->Step(budgetMs))
            return false;
        Document = job.Inflater->TakeResult();
        job.Inflater.reset();
        job.Parser = std::make_unique<TServerListParser>(Document, '\\');
        static const char* const names[TParseJob::FieldTotal] = {
            "ip",     "hostname", "genre", "numplayers", "maxplayers", "bitrate", "avgtime",
            "uptime", "chatip",   "url",   "songtitle",  "ping",       "type",    "bnum"};
        for (int f = 0; f < TParseJob::FieldTotal; ++f)
            job.Index[f] = job.Parser->FieldIndex(names[f]);
        job.Known.reserve(size_t(Document.size() / 150) + Servers.size());
        for (TCustomServer* s : Servers)
            job.Known.emplace(s->Address + QChar(0) + s->Port, static_cast<TSCServer*>(s));
    }
    const auto sharedText = [&job](QByteArrayView v) {
        for (const auto& [bytes, text] : job.Shared)
            if (bytes == v)
                return text;
        if (job.Shared.size() >= 64)
            return NetText(v);
        job.Shared.emplace_back(v.toByteArray(), NetText(v));
        return job.Shared.back().second;
    };
    const TServerClass serverClass = GetServerClass();
    TServerListParser& parser = *job.Parser;
    for (int n = 0;; ++n) {
        if ((n & 255) == 255 && slice.elapsed() >= budgetMs)
            return false;
        if (!parser.Next())
            return true;
        const auto value = [&](int f) { return parser.Value(job.Index[f]); };
        const QByteArrayView ipBytes = value(TParseJob::IP);
        QString address, port, streamURL;
        if (ipBytes.contains("://")) {
            streamURL = NetText(ipBytes);
            const THttpUrl url = ParseHttpUrl(streamURL);
            address = url.Host;
            port = url.Port + url.Path;
        } else {
            const qsizetype colon = ipBytes.indexOf(':');
            address = NetText(colon < 0 ? ipBytes : ipBytes.first(colon));
            port = PortOf(ipBytes, colon);
        }
        TSCServer*& record = job.Known[address + QChar(0) + port];
        if (!record) {
            record = static_cast<TSCServer*>(Adopt(serverClass.Create(address, port)));
            Servers.push_back(record);
        }
        record->QueryPort = port;
        record->StreamURL = streamURL;
        QString name = NetText(value(TParseJob::HostName));
        if (name.size() > 200)
            name.truncate(199);
        record->Name = name;
        record->Genre = sharedText(value(TParseJob::Genre));
        record->NumPlayers = ToInt(value(TParseJob::NumPlayers));
        TotalListeners += record->NumPlayers;
        record->MaxPlayers = ToInt(value(TParseJob::MaxPlayers));
        record->Bitrate = ToInt(value(TParseJob::BitRate));
        record->AvgTime = qMax(0, ToInt(value(TParseJob::AvgTime)));
        record->UptimeStart = qMax(0, ToInt(value(TParseJob::UpTime)));
        // The chat address is usually the host itself: share its string then.
        const QByteArrayView chatIP = value(TParseJob::ChatIP);
        const bool sameAsHost = streamURL.isEmpty() && !chatIP.isEmpty() &&
                                ipBytes.startsWith(chatIP) &&
                                (ipBytes.size() == chatIP.size() || ipBytes[chatIP.size()] == ':');
        record->ChatIP = sameAsHost ? record->Address : NetText(chatIP);
        record->HomeURL = NetText(value(TParseJob::Url));
        record->SongTitle = NetText(value(TParseJob::SongTitle));
        record->Ping = qMax(0, ToInt(value(TParseJob::PingField)));
        const int type = ToInt(value(TParseJob::Type));
        record->StreamType = uint8_t(type >= 0 && type <= 255 ? type : 0);
        const QByteArrayView bnum = value(TParseJob::BNum);
        record->ButtonName = sharedText(bnum.isEmpty() ? value(TParseJob::Type) : bnum);
        record->Responding = true;
        ++StationCount;
    }
}

void TSCServerList::ContinueParse() {
    if (!FJob)
        return;
    if (!ParseSlice(SliceMs)) {
        QTimer::singleShot(0, this, [this] { ContinueParse(); });
        return;
    }
    const qint64 took = FJob->Clock.elapsed();
    FJob.reset();
    // The text now holds the parser's NULs: a later fetch without a document shows no list
    // rather than this one again.
    Document.clear();
    TCustomHTTPServerList::ListReceived();
    ConsoleWrite("Parse List took " + QString::number(took) + " ms", PerfOut);
}

void TSCServerList::ParseDocument() {
    StartParse();
    while (!ParseSlice(1000))
        ;
    FJob.reset();
    Document.clear();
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
        station->Name = "NOT RESPONDING";
    }
    ExtraQuery = "&ip=" + selection;
    Servers = records;
    FetchList();
}
