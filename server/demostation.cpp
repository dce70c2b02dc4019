/*
 * Runs a demo stream server. Start listens and starts a 100 ms tick and a title timer. Accept
 * keeps each connection in FPending until its HTTP request parses or its deadline fires. Begin
 * then moves it to FListeners and writes the ICY or HTTP head and a two-second burst. Tick sends
 * each listener 100 ms of MP3 loop or framed PCM. Drop removes a socket from whichever list holds
 * it, and OnChanged reports listener and title changes.
 */
#include "demostation.h"

#include "framedaudio.h"
#include "httprequest.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>

struct TDemoStation::TListener {
    QTcpSocket* Socket = nullptr;
    QByteArray Request;
    // The deadline is a child of the socket. Begin sets it to null, and readyRead uses that to
    // tell a streaming listener from one still sending its request.
    QTimer* Deadline = nullptr;
    bool WantsMeta = false;
    qsizetype LoopPos = 0;
    // Counts down the audio bytes left before the next icy metadata block.
    int UntilMeta = MetaInterval;
    QString SentTitle;
    // Sample counter for the sine wave, kept per listener so the tone continues across ticks.
    uint64_t PcmPhase = 0;
    bool IcyStatus = true;
};

namespace {
constexpr int TickMs = 100;
constexpr int BurstSeconds = 2; // sent at once so players can fill their buffers
} // namespace

TDemoStation::TDemoStation(TDemoStationConfig config, QByteArray mp3Loop, QObject* parent)
    : QObject(parent), FConfig(std::move(config)), FLoop(std::move(mp3Loop)) {
    // An empty title list gets the station name, so Title() and the modulo in the title timer
    // always have an entry.
    if (FConfig.Titles.isEmpty())
        FConfig.Titles << FConfig.Name;
}

TDemoStation::~TDemoStation() {
    // Disconnects the sockets from this first, so that no lambda referring to this station or to a
    // freed TListener runs while the sockets, children of this, are torn down.
    for (auto* list : {&FPending, &FListeners})
        for (auto& l : *list)
            l->Socket->disconnect(this);
}

bool TDemoStation::Start(QString* error) {
    FServer = new QTcpServer(this);
    if (!FServer->listen(QHostAddress(FConfig.Host), FConfig.Port)) {
        *error = QString("demo station %1 on %2:%3: %4")
                     .arg(FConfig.Name, FConfig.Host)
                     .arg(FConfig.Port)
                     .arg(FServer->errorString());
        return false;
    }
    // Port 0 lets the system choose, so the port actually bound is stored back.
    FConfig.Port = FServer->serverPort();
    connect(FServer, &QTcpServer::newConnection, this, &TDemoStation::Accept);
    FTick = new QTimer(this);
    // A precise timer keeps ticks close to 100 ms, so the stream rate stays near real time.
    FTick->setTimerType(Qt::PreciseTimer);
    connect(FTick, &QTimer::timeout, this, &TDemoStation::Tick);
    FTick->start(TickMs);
    FTitleTimer = new QTimer(this);
    connect(FTitleTimer, &QTimer::timeout, this, [this] {
        FTitleIndex = (FTitleIndex + 1) % FConfig.Titles.size();
        if (OnChanged)
            OnChanged(this);
    });
    FTitleTimer->start(FConfig.TitleSeconds * 1000);
    return true;
}

void TDemoStation::Accept() {
    // All waiting connections are taken, since one newConnection signal may stand for several.
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        auto l = std::make_unique<TListener>();
        l->Socket = socket;
        socket->setParent(this);
        l->Deadline = new QTimer(socket);
        l->Deadline->setSingleShot(true);
        connect(l->Deadline, &QTimer::timeout, this, [this, socket] { Drop(socket); });
        // A request that has not parsed within RequestTimeoutMs gets its connection dropped.
        l->Deadline->start(FConfig.RequestTimeoutMs);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
        // The pointer stays valid while its unique_ptr moves between lists, because moving the
        // unique_ptr does not move the TListener. Drop disconnects this lambda before erasing the
        // entry.
        TListener* raw = l.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] {
            if (raw->Deadline == nullptr) {
                raw->Socket->readAll(); // a listener's further bytes are not wanted
                return;
            }
            // Bytes accumulate until the parser sees a whole head; an Incomplete result waits for
            // more.
            raw->Request += raw->Socket->readAll();
            const THttpParseResult r = ParseHttpRequest(raw->Request);
            if (r.Status == THttpParseResult::TStatus::Incomplete)
                return;
            if (r.Status == THttpParseResult::TStatus::Bad) {
                raw->Socket->write("HTTP/1.0 " + QByteArray::number(r.ErrorCode) +
                                   " Bad Request\r\n\r\n");
                raw->Socket->disconnectFromHost();
                return;
            }
            // Only an icy-metadata value of exactly "1", after trimming, turns on metadata blocks.
            raw->WantsMeta = r.Request.Header("icy-metadata").trimmed() == "1";
            // Classic SHOUTcast clients speak HTTP/1.0 and get "ICY 200 OK"; HTTP/1.1 clients
            // (browsers, curl, ffmpeg) may refuse that status line and get an HTTP one.
            raw->IcyStatus = r.Request.Version == "HTTP/1.0";
            Begin(*raw);
        });
        FPending.push_back(std::move(l));
    }
}

void TDemoStation::Begin(TListener& l) {
    // Stopping and nulling the deadline ends the request timeout and marks the listener as
    // streaming.
    l.Deadline->stop();
    l.Deadline->deleteLater();
    l.Deadline = nullptr;
    // Tick serves only FListeners, so the listener must move there before any audio goes out.
    for (auto it = FPending.begin(); it != FPending.end(); ++it)
        if (it->get() == &l) {
            FListeners.push_back(std::move(*it));
            FPending.erase(it);
            break;
        }
    QByteArray head = QByteArray(l.IcyStatus ? "ICY 200 OK\r\n" : "HTTP/1.0 200 OK\r\n") +
                      "icy-notice1:Sonavire demo station\r\n"
                      "icy-name:" +
                      FConfig.Name.toUtf8() + "\r\n";
    // Framed streams carry the wave format inside icy-genre and the title as an InfoRecord before
    // the audio. The burst is 11025*2 = 22050 samples.
    if (FConfig.Framed) {
        head += "icy-genre:" +
                FramedGenreHeader(PcmWaveFormat(PcmRate, 1, 16), FConfig.Genre.toUtf8()) +
                "\r\n"
                "icy-url:http://127.0.0.1:8740/\r\nicy-pub:1\r\n"
                "icy-br:" +
                QByteArray::number(PcmRate * 16 / 1000) +
                "\r\n"
                "content-type:application/octet-stream\r\n\r\n";
        l.Socket->write(head);
        l.Socket->write(InfoRecord(Title().toUtf8(), 0));
        l.SentTitle = Title();
        SendPcm(l, PcmRate * BurstSeconds);
    } else {
        head += "icy-genre:" + FConfig.Genre.toUtf8() +
                "\r\n"
                "icy-url:http://127.0.0.1:8740/\r\nicy-pub:1\r\nicy-br:128\r\n";
        // icy-metaint is announced only to clients that asked, matching SendMp3, which interleaves
        // blocks only for them.
        if (l.WantsMeta)
            head += "icy-metaint:" + QByteArray::number(MetaInterval) + "\r\n";
        head += "content-type:audio/mpeg\r\n\r\n";
        l.Socket->write(head);
        SendMp3(l, Mp3BytesPerSecond * BurstSeconds);
    }
    // A new listener changes the count the fleet reports.
    if (OnChanged)
        OnChanged(this);
}

void TDemoStation::Tick() {
    for (auto& l : FListeners) {
        // A skipped listener's loop position and phase do not advance, so its stream resumes where
        // it stopped.
        if (l->Socket->bytesToWrite() > MaxQueuedBytes)
            continue; // too slow a reader: it misses this part
        if (FConfig.Framed) {
            // The title is resent only when it differs from the last one this listener got.
            if (l->SentTitle != Title()) {
                l->Socket->write(InfoRecord(Title().toUtf8(), 0));
                l->SentTitle = Title();
            }
            // Each tick sends 11025*100/1000 = 1102 samples by integer division, or 1600 MP3
            // bytes.
            SendPcm(*l, PcmRate * TickMs / 1000);
        } else {
            SendMp3(*l, Mp3BytesPerSecond * TickMs / 1000);
        }
    }
}

void TDemoStation::SendMp3(TListener& l, qsizetype bytes) {
    // Without a loop there is nothing to send, and the modulo below would divide by zero.
    if (FLoop.isEmpty())
        return;
    QByteArray out;
    out.reserve(bytes + 512);
    while (bytes > 0) {
        // Each step stops at the loop's end or at the next metadata point, whichever is nearer. So
        // a block falls exactly every MetaInterval audio bytes and the loop wraps cleanly.
        qsizetype n = qMin(bytes, FLoop.size() - l.LoopPos);
        if (l.WantsMeta)
            n = qMin<qsizetype>(n, l.UntilMeta);
        out.append(FLoop.constData() + l.LoopPos, n);
        l.LoopPos = (l.LoopPos + n) % FLoop.size();
        bytes -= n;
        if (!l.WantsMeta)
            continue;
        l.UntilMeta -= int(n);
        if (l.UntilMeta > 0)
            continue;
        // At a metadata point the count restarts, and an unchanged title sends a single zero
        // length byte.
        l.UntilMeta = MetaInterval;
        if (l.SentTitle == Title()) {
            out += '\0'; // no change: an empty metadata block
            continue;
        }
        // Single quotes become backquotes so they cannot end the quoted StreamTitle value.
        QByteArray meta = "StreamTitle='" + Title().toUtf8().replace('\'', '`') + "';";
        // The text is padded to whole 16-byte units and preceded by their count. For example, 40
        // bytes take 3 units (48 bytes), padded with 8 NULs.
        const int blocks = int((meta.size() + 15) / 16);
        meta.append(QByteArray(blocks * 16 - meta.size(), '\0'));
        out += char(blocks);
        out += meta;
        l.SentTitle = Title();
    }
    l.Socket->write(out);
}

// Makes count 16-bit samples of a 330 Hz sine at amplitude 6000. It continues from phase, so
// successive batches join smoothly.
QByteArray TDemoStation::PcmSamples(int count, uint64_t& phase) {
    QByteArray out(count * 2, '\0');
    auto* samples = reinterpret_cast<int16_t*>(out.data());
    for (int i = 0; i < count; ++i, ++phase) {
        const double t = double(phase) / PcmRate;
        samples[i] = int16_t(6000 * std::sin(2 * M_PI * 330.0 * t));
    }
    return out;
}

void TDemoStation::SendPcm(TListener& l, int samples) {
    // Each batch of samples goes out wrapped in one Frame.
    l.Socket->write(Frame(PcmSamples(samples, l.PcmPhase)));
}

void TDemoStation::Drop(QTcpSocket* socket) {
    // Both lists are searched. Only losing a streaming listener changes the count that OnChanged
    // reports.
    bool wasListener = false;
    for (auto* list : {&FPending, &FListeners})
        for (auto it = list->begin(); it != list->end(); ++it)
            if ((*it)->Socket == socket) {
                wasListener = list == &FListeners;
                list->erase(it);
                break;
            }
    // Signals are cut first so that abort's disconnected signal cannot call Drop again. Deletion
    // is deferred because Drop may run inside the socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (wasListener && OnChanged)
        OnChanged(this);
}
