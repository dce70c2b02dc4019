/*
 * Runs the service's HTTP side on a QTcpServer. Accept admits sockets up to MaxConnections, counts
 * them per address and arms a request deadline on each. Read gathers bytes in the socket's
 * "request" property until ParseHttpRequest has a whole head, plus the body for a POST, and Answer
 * then routes by path. Every reply passes through TakeAnswer, so a connection gets at most one
 * answer: Finish closes with lingering, and Refuse closes at once. Closed undoes the counts and
 * resumes accepting, and directory lists are cached by query string for one store version.
 */
#include "directoryservice.h"

#include "messageservice.h"

#include "buttonimage.h"
#include "directoryanswer.h"
#include "httprequest.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <malloc.h>
#include <sys/socket.h>

namespace {

// Reason phrases for the codes this file sends; any other code, such as the 411 and 413 that Read
// sends, gets "Error".
const char* ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

} // namespace

// ErrorResponse(404, "unknown path") gives the body "404 Not Found: unknown path\n"; an empty
// detail gives "404 Not Found\n".
QByteArray ErrorResponse(int status, const QByteArray& detail) {
    return HttpResponse(status, "text/plain; charset=utf-8",
                        QByteArray::number(status) + " " + ReasonPhrase(status) +
                            (detail.isEmpty() ? QByteArray() : ": " + detail) + "\n");
}

QByteArray HttpResponse(int status, const QByteArray& contentType, const QByteArray& body,
                        bool headOnly) {
    // Content-Length is the full body size even when headOnly drops the body, so a HEAD answer
    // reports the size a GET would get; with HTTP/1.0 and "Connection: close", each connection
    // carries one request.
    QByteArray r = "HTTP/1.0 " + QByteArray::number(status) + " " + ReasonPhrase(status) +
                   "\r\nServer: sonavire-service\r\nContent-Type: " + contentType +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n";
    if (!headOnly)
        r += body;
    return r;
}

TDirectoryService::TDirectoryService(TStationStore& store, QObject* parent)
    : QObject(parent), FStore(store), FPages(store) {}

bool TDirectoryService::Listen(const QHostAddress& address, quint16 port, QString* error) {
    FServer = new QTcpServer(this);
    if (!FServer->listen(address, port)) {
        *error = FServer->errorString();
        return false;
    }
    connect(FServer, &QTcpServer::newConnection, this, &TDirectoryService::Accept);
    return true;
}

// 0 until Listen has created the server.
quint16 TDirectoryService::Port() const {
    return FServer ? FServer->serverPort() : 0;
}

void TDirectoryService::Accept() {
    // The loop returns with accepting still on once no sockets are pending; only reaching the
    // limit falls through to pauseAccepting.
    while (FConnections < MaxConnections) {
        QTcpSocket* socket = FServer->nextPendingConnection();
        if (!socket)
            return;
        socket->setParent(this);
        const QHostAddress peer = socket->peerAddress();
        // The socket is counted before the per-address check, so a refused socket also holds a
        // slot until Closed gives it back.
        FPeak = std::max(FPeak, ++FConnections);
        const int fromPeer = ++FPerAddress[peer];
        // This is connected before any refusal, so a refused socket's close also runs Closed and
        // undoes both counts.
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket, peer] { Closed(socket, peer); });
        // With MaxPerAddress at 64, the 65th simultaneous connection from one address gets a 503.
        if (fromPeer > MaxPerAddress) {
            Refuse(socket, ErrorResponse(503, "too many connections from your address"));
            continue;
        }
        // The timer is a child of the socket and dies with it; the property lets TakeAnswer find
        // and stop it.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] {
            Refuse(socket, ErrorResponse(408, "the request did not arrive in time"));
        });
        deadline->start(RequestTimeoutMs);
        socket->setProperty("deadline", QVariant::fromValue<QObject*>(deadline));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    }
    // At the limit: the next clients wait in the listen queue until a connection ends,
    // rather than each costing a descriptor only to be turned away.
    FServer->pauseAccepting();
}

void TDirectoryService::Closed(QTcpSocket* socket, const QHostAddress& peer) {
    // A guard so that each socket's counts are decremented only once, however often this runs for
    // it.
    if (socket->property("closed").toBool())
        return;
    socket->setProperty("closed", true);
    socket->deleteLater();
    --FConnections;
    // An entry is removed when it reaches zero, so the hash holds only addresses with open
    // connections.
    if (const auto it = FPerAddress.find(peer); it != FPerAddress.end() && --it.value() <= 0)
        FPerAddress.erase(it);
    if (FConnections < MaxConnections) {
        FServer->resumeAccepting();
        // Clients that queued while accepting was paused are taken on a queued Accept call, not
        // from inside this handler.
        if (FServer->hasPendingConnections())
            QTimer::singleShot(0, this, &TDirectoryService::Accept);
    }
    // After a burst, hand the memory its buffers took back to the system.
    if (FConnections == 0 && FPeak > 64) {
        // Resetting FPeak means the trim runs once per burst of more than 64 connections, not on
        // every return to zero.
        FPeak = 0;
        malloc_trim(0);
    }
}

// An answer to a client that gets nothing more: closed as soon as it is written, with no
// lingering, so a flood of refused or timed-out clients holds no descriptors.
void TDirectoryService::Refuse(QTcpSocket* socket, const QByteArray& response) {
    // A connection that already has its answer gets nothing more.
    if (!TakeAnswer(socket))
        return;
    // Later data no longer reaches Read; it stays unread until the drain below or the abort.
    socket->disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(response);
    socket->flush();
    if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0) {
        // The kernel has the answer: close now rather than on a later turn of the event loop,
        // or a burst of refusals holds a descriptor each until then. What the client already
        // sent is dropped first, so the close ends the connection cleanly instead of resetting
        // it under the answer.
        const int fd = int(socket->socketDescriptor());
        char sink[4096];
        // Drains without blocking, at most 16 reads of 4096 bytes (64 KiB).
        for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
        ::shutdown(fd, SHUT_WR);
        socket->abort();
        return;
    }
    // This path runs when bytes are still queued or there is no descriptor: a graceful close, with
    // an abort after one second if it has not finished.
    socket->disconnectFromHost(); // closes once the few bytes are out
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
}

void TDirectoryService::Read(QTcpSocket* socket) {
    // Once answered, whatever the client still sends is read and dropped, which keeps the
    // lingering close from resetting.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The whole buffer is parsed again from its start on each readyRead, until the head is
    // complete.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const THttpParseResult r = ParseHttpRequest(request);
    switch (r.Status) {
    case THttpParseResult::TStatus::Incomplete:
        socket->setProperty("request", request);
        return;
    case THttpParseResult::TStatus::Bad:
        // The 414 and 431 answers carry no detail text.
        Finish(socket, ErrorResponse(r.ErrorCode, r.ErrorCode == 400 ? "malformed request" : ""));
        return;
    case THttpParseResult::TStatus::OK: {
        TWebRequest web;
        web.Method = r.Request.Method;
        web.Path = r.Request.Path();
        web.Query = r.Request.Query();
        web.Peer = socket->peerAddress();
        web.Host = r.Request.Header("host").left(300);
        if (web.Method == "POST") {
            bool ok = false;
            // Content-Length must parse as a non-negative integer; a missing header fails the
            // parse and gets 411.
            const qlonglong length = r.Request.Header("content-length").toLongLong(&ok);
            if (!ok || length < 0) {
                Finish(socket, ErrorResponse(411, "a POST needs its Content-Length"));
                return;
            }
            if (length > MaxRequestBody) {
                Finish(socket, ErrorResponse(413, "the request body is too large"));
                return;
            }
            // With FrameSize 120, length 50 and 150 bytes received, only 30 body bytes are here,
            // so it waits; bytes beyond the body are ignored.
            if (request.size() - r.FrameSize < length) { // the body is still on its way
                socket->setProperty("request", request);
                return;
            }
            web.Body = request.mid(r.FrameSize, qsizetype(length));
        }
        Finish(socket, Answer(web));
        return;
    }
    }
}

// A connection gets one answer: false when it has had it. The request read so far and the
// deadline go.
bool TDirectoryService::TakeAnswer(QTcpSocket* socket) {
    // A second call for the same socket returns false, which is what makes Finish and Refuse
    // exclusive.
    if (socket->property("answered").toBool())
        return false;
    socket->setProperty("answered", true);
    // Frees the buffered request bytes held on the socket.
    socket->setProperty("request", QVariant());
    if (auto* deadline = qobject_cast<QTimer*>(socket->property("deadline").value<QObject*>()))
        deadline->stop();
    return true;
}

void TDirectoryService::Finish(QTcpSocket* socket, const QByteArray& response) {
    if (!TakeAnswer(socket))
        return;
    socket->write(response);
    // Lingering close: once the answer is out, end our side and read (and drop) whatever the
    // client still sends, so that closing does not reset the connection under its answer.
    const auto endOurSide = [socket] {
        if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    // If flush leaves bytes queued, the write side is shut down once bytesWritten shows the queue
    // empty.
    connect(socket, &QTcpSocket::bytesWritten, socket, endOurSide);
    socket->flush();
    endOurSide();
    // After LingerMs the socket is aborted whether or not the client has closed; its disconnected
    // signal then runs Closed.
    QTimer::singleShot(LingerMs, socket, [socket] { socket->abort(); });
}

// "/?genre=rock" gives path "/" and query "genre=rock"; Peer, Host and Body stay empty.
QByteArray TDirectoryService::Answer(const QByteArray& method, const QByteArray& target) {
    const qsizetype q = target.indexOf('?');
    TWebRequest request;
    request.Method = method;
    request.Path = q < 0 ? target : target.left(q);
    request.Query = q < 0 ? QByteArray() : target.mid(q + 1);
    return Answer(request);
}

QByteArray TDirectoryService::Answer(const TWebRequest& request) {
    // Paths TWebPages serves take whatever methods it handles; the store is reloaded first, and no
    // answer becomes an empty byte array.
    if (TWebPages::Serves(request.Path)) {
        FStore.ReloadIfChanged();
        const QByteArray answer = FPages.Answer(request).value_or(QByteArray());
        if (request.Method != "HEAD")
            return answer;
        // HEAD keeps the head up to and including its blank line.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        return end < 0 ? answer : answer.left(end + 4);
    }
    const QByteArray& method = request.Method;
    const QByteArray& path = request.Path;
    const QByteArray& query = request.Query;
    if (method != "GET" && method != "HEAD")
        return ErrorResponse(405, "only GET is served here");
    const bool head = method == "HEAD";
    if (path == "/") {
        const QByteArray answer = DirectoryAnswer(query);
        if (head) {
            const qsizetype end = answer.indexOf("\r\n\r\n");
            return end < 0 ? answer : answer.left(end + 4);
        }
        return answer;
    }
    if (path == "/motd/motd.asp")
        return MotdAnswer(query, MotdFile, UpdateKeyPem, head);
    if (path.startsWith("/buttons/") && path.endsWith(".bmp")) {
        // 9 is the length of "/buttons/" and 13 adds ".bmp", so "/buttons/rock.bmp" gives the name
        // "rock"; IsValidButtonName decides the rest.
        const QString name = QString::fromUtf8(path.mid(9, path.size() - 13));
        if (!IsValidButtonName(name))
            return ErrorResponse(404, "no such button");
        return HttpResponse(200, "image/bmp", ButtonBitmap(name), head);
    }
    return ErrorResponse(404, "unknown path");
}

QByteArray TDirectoryService::DirectoryAnswer(QByteArrayView query) {
    FStore.ReloadIfChanged();
    // A new store version empties the cache, so no answer outlives the data it was built from.
    if (FCacheVersion != FStore.Version()) {
        FCache.clear();
        FCacheVersion = FStore.Version();
    }
    // The key is the raw query, so "genre=rock&compress=1" and "compress=1&genre=rock" are cached
    // separately.
    const QByteArray cacheKey = query.toByteArray();
    if (const auto hit = FCache.constFind(cacheKey); hit != FCache.constEnd())
        return *hit;

    QString error;
    const auto parsed = ParseDirectoryQuery(query, &error);
    // A query that fails to parse is answered 400 and never cached.
    if (!parsed)
        return ErrorResponse(400, error.toUtf8());
    std::vector<const TStation*> selected;
    // An "ip" selection keeps the order of its keys, skips keys the store does not know and lists
    // a repeated key twice.
    if (parsed->Keys) {
        for (const QString& key : *parsed->Keys)
            if (const TStation* s = FStore.Find(key))
                selected.push_back(s);
    } else {
        // With no genres given, every station is listed in store order.
        for (const TStation& s : FStore.Stations())
            if (!parsed->Genres || GenreMatches(s, *parsed->Genres))
                selected.push_back(&s);
    }
    QByteArray body = BuildDirectoryList(selected);
    if (parsed->Compress)
        body = ZlibCompress(body);
    QByteArray answer = HttpResponse(
        200, parsed->Compress ? "application/octet-stream" : "text/plain; charset=utf-8", body);
    if (!parsed->Keys) { // refresh selections are too varied to keep
        // A full cache is dropped as a whole, not one entry at a time.
        if (FCache.size() >= MaxCachedAnswers)
            FCache.clear();
        FCache.insert(cacheKey, answer);
    }
    return answer;
}
