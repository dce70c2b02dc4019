/*
 * Implements TWSocket on Qt's QTcpSocket, QSslSocket and QTcpServer. Connect checks the settings
 * and then connects either to the peer or to the SOCKS server; for level 4 with a host name, it
 * first resolves the name. Attach routes the Qt socket's signals to the Socket* handlers. Those
 * handlers run the SOCKS negotiation, start TLS, or report the session connected, and then
 * DeliverData hands received bytes to OnDataAvailable. Close, Abort and errors all end in Detach
 * and FinishSession, which bumps FSession so that a loop or handler sequence already under way
 * sees the session has changed and stops.
 */
#include "WSocket.h"

#include "sockethelpers.h"

#include "core/text.h"
#include "socketerrors.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <netdb.h>
#include <sys/socket.h>

namespace {

// A closed socket still flushing what was sent is given this long before it is reset.
constexpr int LingerMs = 30000;

// Accepts exactly four dot-separated decimal parts of one to three digits, each at most 255.
// Anything else, such as "10.0.0" or "1.2.3.4.5", returns false and leaves *out untouched.
bool IsDottedIPv4(const QString& text, quint32* out = nullptr) {
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return false;
    quint32 ip = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v > 255 || p.isEmpty() || p.size() > 3)
            return false;
        ip = (ip << 8) | v;
    }
    if (out)
        *out = ip;
    return true;
}

// All IPv4 addresses come first, then the IPv6 ones; each group keeps the order the lookup gave.
QStringList Addresses(const QHostInfo& info) {
    QStringList v4, v6;
    for (const QHostAddress& a : info.addresses())
        (a.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6) << a.toString();
    return v4 + v6;
}

} // namespace

// Only IPv4 interface addresses are added, and only those not already found through the host name,
// so no address appears twice.
QStringList LocalIPList() {
    QStringList list = Addresses(QHostInfo::fromName(QHostInfo::localHostName()));
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !list.contains(a.toString()))
            list << a.toString();
    // The host's own name often resolves to a loopback address (Debian maps it to 127.0.1.1):
    // an address others can reach comes first when there is one.
    std::stable_partition(list.begin(), list.end(),
                          [](const QString& a) { return !QHostAddress(a).isLoopback(); });
    return list;
}

TWSocket::TWSocket(QObject* parent) : QObject(parent) {}

// Signals are disconnected before the abort, so the abort's disconnected or error signals reach no
// handler of an object being destroyed, and no event is fired.
TWSocket::~TWSocket() {
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
    }
}

// Handlers see only real changes; setting the current state again is silent.
void TWSocket::ChangeState(TSocketState newState) {
    const TSocketState old = FState;
    if (old == newState)
        return;
    FState = newState;
    if (OnChangeState)
        OnChangeState(this, old, newState);
}

void TWSocket::Raise(const QString& message) const {
    throw ESocketException(message);
}

void TWSocket::RequireClosed(const char* message) const {
    if (FState != wsClosed)
        Raise(message);
}

// When not closed, this throws before assigning, so the field keeps its old value.
void TWSocket::SetWhileClosed(QString& field, const QString& value, const char* refusal) {
    RequireClosed(refusal);
    field = TrimControlChars(value);
}

void TWSocket::SetAddr(const QString& addr) {
    SetWhileClosed(FAddr, addr, "Cannot change Addr if not closed");
}
void TWSocket::SetPort(const QString& port) {
    SetWhileClosed(FPort, port, "Cannot change Port if not closed");
}
void TWSocket::SetProto(const QString& proto) {
    SetWhileClosed(FProto, proto.toLower(), "Cannot change Proto if not closed");
}
void TWSocket::SetSocksServer(const QString& server) {
    SetWhileClosed(FSocksServer, server, "Can't change socks server if not closed");
}
void TWSocket::SetSocksPort(const QString& port) {
    SetWhileClosed(FSocksPort, port, "Can't change socks port if not closed");
}

// Input is trimmed and upper-cased, so "4a" is stored as "4A"; Connect then compares with exactly
// "4".
void TWSocket::SetSocksLevel(const QString& level) {
    RequireClosed("Can't change socks level if not closed");
    const QString upper = level.trimmed().toUpper();
    if (upper != "4" && upper != "4A" && upper != "5")
        Raise("Invalid socks level. Must be 4, 4A or 5.");
    FSocksLevel = upper;
}

// During SOCKS negotiation the platform socket's bytes belong to the proxy, so only FPending
// counts.
qint64 TWSocket::RcvdCount() const {
    return FPending.size() + (FSocket && !FSocks ? FSocket->bytesAvailable() : 0);
}

quint16 TWSocket::LocalPort() const {
    if (FServer)
        return FServer->serverPort();
    return FSocket ? FSocket->localPort() : 0;
}

QString TWSocket::LocalAddr() const {
    return FSocket ? FSocket->localAddress().toString() : QString();
}

QString TWSocket::PeerAddr() const {
    return FSocket ? FSocket->peerAddress().toString() : QString();
}

// A reset or not-connected error first tears the session down, which fires OnSessionClosed. The
// error then goes to OnError, or, when there is no OnError, it is thrown, so a caller such as Send
// never returns -1 in that case.
void TWSocket::ReportError(int code, const QString& function) {
    FLastError = code;
    const QString message =
        QString("Error %1 in function %2\r\n%3").arg(code).arg(function, WSocketErrorDesc(code));
    if (code == WSAECONNRESET || code == WSAENOTCONN) {
        if (FSocket || FServer || FState != wsClosed) {
            Detach(false);
            FinishSession(code);
        }
    }
    if (OnError) {
        OnError(this, code, message);
        return;
    }
    Raise(message);
}

namespace {

// Returns the port number, or -1 with *error set when the text is empty or LookupPort cannot
// convert it.
int ResolvePort(const QString& port, const QString& proto, QString* error) {
    if (port.isEmpty()) {
        *error = "WSocketResolvePort: Invalid Port.";
        return -1;
    }
    if (const std::optional<quint16> number = LookupPort(port, proto.toLatin1().constData()))
        return *number;
    *error = QString("WSocketResolvePort: Cannot convert port '%1'").arg(port);
    return -1;
}

} // namespace

// Every check here throws before any state changes, so a refused Connect leaves the socket closed
// with its old data intact.
void TWSocket::Connect() {
    if (FState != wsClosed)
        Raise("Connect: Socket already in use");
    if (FPort.isEmpty())
        Raise("Connect: No Port Specified");
    if (FAddr.isEmpty())
        Raise("Connect: No IP Address Specified");
    if (FProto.isEmpty())
        Raise("Connect: No Protocol Specified");
    if (FProto != "tcp" && FProto != "udp")
        Raise("connect: WSocketResolveProto: Cannot convert protocol '" + FProto + "'");
    if (FProto != "tcp")
        Raise(FSocksServer.isEmpty()
                  ? QString("Connect: only tcp connections are supported")
                  : QString("tcp is the only protocol supported thru socks server"));

    QString error;
    const int port = ResolvePort(FPort, FProto, &error);
    if (port < 0)
        Raise("connect: " + error);

    quint32 ip = 0;
    const bool dotted = IsDottedIPv4(FAddr, &ip);
    // FAddr is non-empty here because of the check above. Text starting with a digit must be a
    // dotted IPv4 address unless it contains ':', so "10.0.1" is refused while IPv6 text is left
    // for Qt.
    if (FAddr[0].isDigit() && !dotted && !FAddr.contains(':'))
        Raise("connect: WSocketResolveHost: '" + FAddr + "' Invalid IP address.");
    if (!dotted && FAddr.size() > 256)
        Raise("connect: WSocketResolveHost: '" + FAddr + "' Invalid Hostname.");

    // Per-connection leftovers from an earlier session are cleared before the socket leaves
    // wsClosed.
    FLastError = 0;
    FPending.clear();
    FSendPending = false;
    ChangeState(wsOpened);

    if (FSocksServer.isEmpty()) {
        StartConnection(FAddr, quint16(port));
        return;
    }
    // An unconvertible SOCKS port falls back to 1080 instead of failing.
    int socksPort = ResolvePort(FSocksPort, "tcp", &error);
    if (socksPort < 0)
        socksPort = 1080;
    TSocksNegotiation::TRequest request;
    request.Level = FSocksLevel.toLatin1();
    request.Addr = FAddr.toLatin1();
    request.Port = quint16(port);
    request.IPv4 = ip;
    request.Usercode = FSocksUsercode.toLatin1();
    request.Password = FSocksPassword.toLatin1();
    request.Authenticate = FSocksAuthentication == socksAuthenticateUsercode;
    FSocks = std::make_unique<TSocksNegotiation>(request);

    // Levels 4A and 5 pass the name to the proxy, and a dotted address already filled
    // request.IPv4, so only level 4 with a name needs resolving here.
    if (FSocksLevel != "4" || dotted) {
        StartConnection(FSocksServer, quint16(socksPort));
        return;
    }
    // Level 4 carries an address: the name is resolved here first.
    ChangeState(wsConnecting);
    // The first address is used, and Addresses puts IPv4 first. If the name has only IPv6
    // addresses, the request fails with 20017. Until the callback runs, the state is wsConnecting
    // with no FSocket, and Close and Abort count the running lookup as open.
    FLookup.Start(FAddr, [this, request, socksPort](const QHostInfo& info) {
        quint32 resolved = 0;
        const QStringList found = Addresses(info);
        if (found.isEmpty() || !IsDottedIPv4(found.first(), &resolved)) {
            NegotiationFailed(20017, "ESocketException: WSocketResolveHost: Cannot convert host "
                                     "address '" +
                                         FAddr + "'");
            return;
        }
        TSocksNegotiation::TRequest withIp = request;
        withIp.IPv4 = resolved;
        FSocks = std::make_unique<TSocksNegotiation>(withIp);
        StartConnection(FSocksServer, quint16(socksPort));
    });
}

void TWSocket::SetTls(bool on) {
    RequireClosed("cannot change TLS if not closed");
    FTls = on;
}

void TWSocket::StartConnection(const QString& host, quint16 port) {
    // For TLS the session is reported from the encrypted signal, not from the TCP connect, which
    // only calls StartTls.
    QTcpSocket* socket = FTls ? new QSslSocket(this) : new QTcpSocket(this);
    Attach(socket);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        connect(ssl, &QSslSocket::encrypted, this, [this] {
            if (OnSessionConnected)
                OnSessionConnected(this, 0);
        });
        // toHex gives lowercase, so the stored fingerprint is lower-cased before comparing. When
        // it does not match, the errors are not ignored, so Qt abandons the handshake and the
        // socket's error and disconnection follow.
        connect(ssl, &QSslSocket::sslErrors, this, [this, ssl](const QList<QSslError>& errors) {
            const QByteArray fingerprint =
                ssl->peerCertificate().digest(QCryptographicHash::Sha256).toHex();
            if (!AcceptedFingerprint.isEmpty() && fingerprint == AcceptedFingerprint.toLower()) {
                ssl->ignoreSslErrors(); // the user accepted exactly this certificate
                return;
            }
            QStringList reasons;
            for (const QSslError& e : errors)
                reasons << e.errorString();
            // The same text produced by several certificates in the chain is listed once.
            reasons.removeDuplicates();
            if (OnTlsError)
                OnTlsError(this,
                           QString("The server's certificate is not trusted: %1 (SHA-256 %2)")
                               .arg(reasons.join("; "), QString::fromLatin1(fingerprint)),
                           fingerprint);
        });
    }
    ChangeState(wsConnecting);
    socket->connectToHost(host, port);
}

// The error lambda captures the socket itself, so the code is read from the socket that raised it
// even if FSocket has changed.
void TWSocket::Attach(QTcpSocket* socket) {
    FSocket = socket;
    FSocket->setParent(this);
    FSocket->setReadBufferSize(ReadBufferSize);
    connect(FSocket, &QTcpSocket::connected, this, &TWSocket::SocketConnected);
    connect(FSocket, &QTcpSocket::readyRead, this, &TWSocket::SocketReadyRead);
    connect(FSocket, &QTcpSocket::bytesWritten, this, &TWSocket::SocketBytesWritten);
    connect(FSocket, &QTcpSocket::disconnected, this, &TWSocket::SocketDisconnected);
    connect(FSocket, &QTcpSocket::errorOccurred, this,
            [this, socket = FSocket](QAbstractSocket::SocketError) {
                SocketError(SocketErrorCode(*socket));
            });
}

// Clears all per-connection state: the pending lookup, the negotiation, buffered bytes and any
// listener. The socket is unhooked and unparented, so none of its later signals reach this object
// and it no longer depends on it.
void TWSocket::Detach(bool graceful) {
    CancelDnsLookup();
    FSocks.reset();
    FPending.clear();
    FSendPending = false;
    if (FServer) {
        FServer->close();
        FServer->deleteLater();
        FServer = nullptr;
    }
    if (!FSocket)
        return;
    QTcpSocket* socket = FSocket;
    FSocket = nullptr;
    socket->disconnect(this);
    socket->setParent(nullptr);
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // Let what was sent go out, then let go; a peer that never reads gets a reset.
        socket->disconnectFromHost();
        // disconnectFromHost waits for the write buffer to drain. The socket deletes itself when
        // that finishes, or is aborted after LingerMs; the QPointer covers the case where it was
        // already deleted.
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(LingerMs, socket, [guard] {
                if (guard) {
                    guard->abort();
                    guard->deleteLater();
                }
            });
            return;
        }
    } else {
        SetResetOnClose(*socket);
        socket->abort();
    }
    // Reached after an abort, for a socket that was not connected, or when disconnectFromHost
    // completed at once.
    socket->deleteLater();
}

// FSession changes even when already closed, so any caller comparing a saved session value stops.
// OnSessionClosed fires only on the transition to wsClosed.
void TWSocket::FinishSession(int error) {
    ++FSession;
    if (FState == wsClosed)
        return;
    ChangeState(wsClosed);
    if (OnSessionClosed)
        OnSessionClosed(this, error);
}

// Returns early when nothing is open, so repeated Close calls fire OnSessionClosed at most once.
void TWSocket::Close() {
    if (FState == wsClosed && !FSocket && !FServer && !FLookup.Running())
        return;
    Detach(true);
    FinishSession(0);
}

void TWSocket::Abort() {
    if (FState == wsClosed && !FSocket && !FServer && !FLookup.Running())
        return;
    Detach(false);
    FinishSession(0);
}

// The state becomes wsConnected even while SOCKS or TLS is still pending; OnSessionConnected waits
// for them, and Send refuses while FSocks exists.
void TWSocket::SocketConnected() {
    FSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    ChangeState(wsConnected);
    if (FSocks) {
        FSocket->write(FSocks->Start());
        return;
    }
    if (FTls) {
        StartTls();
        return;
    }
    if (OnSessionConnected)
        OnSessionConnected(this, 0);
}

// After each handler the session is checked again. A handler that closed or reconnected has
// already changed FSession, and tearing down here would close its new connection.
void TWSocket::NegotiationFailed(int code, const QString& text) {
    FLastError = code;
    const quint64 session = FSession;
    if (OnSocksError)
        OnSocksError(this, code, text);
    if (session != FSession)
        return;
    if (OnSessionConnected)
        OnSessionConnected(this, code);
    if (session != FSession)
        return;
    Detach(false);
    FinishSession(code);
}

// While negotiating, the whole buffer goes to TSocksNegotiation. Bytes that arrived after the
// proxy's final answer become FPending, which Receive reads before the socket.
void TWSocket::SocketReadyRead() {
    if (!FSocket)
        return;
    if (FSocks) {
        const QByteArray answer = FSocket->readAll();
        const TSocksNegotiation::TResult r = FSocks->Feed(answer);
        if (!r.Send.isEmpty())
            FSocket->write(r.Send);
        if (r.Status == TSocksNegotiation::TStatus::Failed) {
            NegotiationFailed(r.Code, r.Text);
            return;
        }
        if (r.Status == TSocksNegotiation::TStatus::NeedMore)
            return;
        FSocks.reset();
        FPending = r.Leftover;
        if (FTls) {
            StartTls(); // through the proxy, then encrypted end to end
            return;
        }
        const quint64 session = FSession;
        if (OnSessionConnected)
            OnSessionConnected(this, 0);
        if (session != FSession)
            return;
    }
    DeliverData();
}

void TWSocket::StartTls() {
    if (auto* ssl = qobject_cast<QSslSocket*>(FSocket)) {
        ssl->setPeerVerifyName(FAddr);
        ssl->startClientEncryption();
    }
}

// The handler is called again while data remains and it consumed some. If it leaves data unread,
// the loop stops to avoid spinning, and the data waits for the next readyRead. Without a handler,
// the data is discarded.
void TWSocket::DeliverData() {
    const quint64 session = FSession;
    while (session == FSession && RcvdCount() > 0) {
        const qint64 before = RcvdCount();
        if (OnDataAvailable) {
            OnDataAvailable(this, 0);
        } else {
            ReceiveStr(); // nobody wants it
        }
        if (session != FSession || RcvdCount() >= before)
            break; // closed, or the handler left the data for later
    }
}

// OnDataSent fires once after all bytes queued since the last report have left Qt's write buffer.
void TWSocket::SocketBytesWritten() {
    if (FSendPending && FSocket && FSocket->bytesToWrite() == 0) {
        FSendPending = false;
        if (OnDataSent)
            OnDataSent(this, 0);
    }
}

// A failure while connecting is reported as OnSessionConnected with the code and then torn down
// unless the handler changed the session. A failure during negotiation goes to NegotiationFailed,
// with 0 mapped to WSAECONNABORTED.
void TWSocket::SocketError(int code) {
    if (!FSocket)
        return;
    if (FState == wsConnecting || (FState == wsConnected && FSocks)) {
        if (FSocks && FState == wsConnected) {
            NegotiationFailed(code ? code : WSAECONNABORTED, "data receive error");
            return;
        }
        FLastError = code;
        const quint64 session = FSession;
        if (OnSessionConnected)
            OnSessionConnected(this, code);
        if (session != FSession)
            return;
        Detach(false);
        FinishSession(code);
        return;
    }
    // A connected socket's error is only recorded. The session ends here only if the socket is
    // already unconnected; otherwise the disconnected signal ends it.
    if (code != 0)
        FLastError = code;
    // A connected socket's error ends the session; the disconnection is reported next.
    if (FSocket->state() == QAbstractSocket::UnconnectedState)
        SocketDisconnected();
}

// A close during negotiation counts as a failed negotiation. Otherwise, data that arrived before
// the close is delivered first, and OnSessionClosed gets the last recorded error.
void TWSocket::SocketDisconnected() {
    if (!FSocket || FState == wsClosed)
        return;
    if (FSocks) {
        NegotiationFailed(FLastError ? FLastError : WSAECONNABORTED, "data receive error");
        return;
    }
    const quint64 session = FSession;
    DeliverData(); // data that came before the close goes first
    if (session != FSession)
        return;
    Detach(false);
    FinishSession(FLastError);
}

// Refused while negotiating or not connected. Returns the byte count Qt accepted; ReportError
// throws instead when there is no OnError.
int TWSocket::Send(const void* data, int count) {
    if (FState != wsConnected || !FSocket || FSocks) {
        ReportError(WSAENOTCONN, "Send");
        return -1;
    }
    if (count <= 0)
        return 0;
    const qint64 n = FSocket->write(static_cast<const char*>(data), count);
    if (n < 0) {
        ReportError(WSAECONNRESET, "Send");
        return -1;
    }
    FSendPending = true;
    return int(n);
}

int TWSocket::SendStr(const QByteArray& text) {
    return Send(text.constData(), int(text.size()));
}

// Takes FPending first and then the socket, never reading the socket during negotiation. Returns 0
// when nothing is waiting.
int TWSocket::Receive(void* buffer, int count) {
    if (count <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    int got = 0;
    if (!FPending.isEmpty()) {
        got = int(qMin<qsizetype>(count, FPending.size()));
        memcpy(out, FPending.constData(), size_t(got));
        FPending.remove(0, got);
    }
    if (got < count && FSocket && !FSocks) {
        const qint64 n = FSocket->read(out + got, count - got);
        if (n > 0)
            got += int(n);
    }
    return got;
}

// The swap leaves FPending empty.
QByteArray TWSocket::ReceiveStr() {
    QByteArray data;
    data.swap(FPending);
    if (FSocket && !FSocks)
        data += FSocket->readAll();
    return data;
}

// Starts a new lookup after cancelling any earlier one. An empty or too-long name is answered on
// the next event loop pass, so OnDnsLookupDone always comes after this call returns, as it does
// for a real lookup.
void TWSocket::DnsLookup(const QString& name) {
    CancelDnsLookup();
    const QString host = TrimControlChars(name);
    FDnsResultList.clear();
    if (host.isEmpty() || host.size() > 256) {
        QTimer::singleShot(0, this, [this] {
            FLastError = WSAHOST_NOT_FOUND;
            if (OnDnsLookupDone)
                OnDnsLookupDone(this, WSAHOST_NOT_FOUND);
        });
        return;
    }
    FLookup.Start(host, [this](const QHostInfo& info) {
        FDnsResultList = Addresses(info);
        int error = 0;
        // HostNotFound maps to WSAHOST_NOT_FOUND, any other lookup error to WSATRY_AGAIN, and a
        // lookup that succeeded with no addresses to WSANO_DATA.
        if (info.error() == QHostInfo::HostNotFound)
            error = WSAHOST_NOT_FOUND;
        else if (info.error() != QHostInfo::NoError)
            error = WSATRY_AGAIN;
        else if (FDnsResultList.isEmpty())
            error = WSANO_DATA;
        if (error)
            FLastError = error;
        if (OnDnsLookupDone)
            OnDnsLookupDone(this, error);
    });
}

void TWSocket::CancelDnsLookup() {
    FLookup.AbortAll();
}

void TWSocket::Listen() {
    if (!FSocksServer.isEmpty())
        Raise("listening is not supported thru socks server");
    if (FState != wsClosed)
        Raise("Listen: Socket already in use");
    QString error;
    const int port = ResolvePort(FPort.isEmpty() ? "0" : FPort, "tcp", &error);
    if (port < 0)
        Raise("listen: " + error);
    const QHostAddress address = FAddr.isEmpty() || FAddr == "0.0.0.0"
                                     ? QHostAddress(QHostAddress::AnyIPv4)
                                     : QHostAddress(FAddr);
    if (address.isNull())
        Raise("listen: WSocketResolveHost: '" + FAddr + "' Invalid IP address.");
    FServer = new QTcpServer(this);
    if (!FServer->listen(address, quint16(port))) {
        const int code = SocketErrorCode(FServer->serverError());
        FServer->deleteLater();
        FServer = nullptr;
        // When SocketErrorCode gives 0, the failure is reported as WSAEADDRINUSE.
        ReportError(code ? code : WSAEADDRINUSE, "listen");
        return;
    }
    // With an OnSessionAvailable handler, that handler decides when to Accept; without one, the
    // connection is accepted at once.
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        if (OnSessionAvailable)
            OnSessionAvailable(this, 0);
        else
            Accept();
    });
    ChangeState(wsListening);
}

bool TWSocket::Accept() {
    if (!FServer || !FServer->hasPendingConnections())
        return false;
    QTcpSocket* peer = FServer->nextPendingConnection();
    // The listener stops after one connection. deleteLater is deferred, so Attach reparents the
    // peer before the server, its parent, is deleted.
    FServer->close();
    FServer->deleteLater();
    FServer = nullptr;
    Attach(peer);
    ChangeState(wsConnected);
    // Data or a close that arrived before Attach connected the signals would not be signalled
    // again, so it is handled on the next pass. The FSocket check skips this if the socket was
    // replaced or closed in the meantime.
    if (peer->bytesAvailable() > 0 || peer->state() != QAbstractSocket::ConnectedState)
        QTimer::singleShot(0, this, [this, peer] {
            if (FSocket == peer) {
                if (peer->state() != QAbstractSocket::ConnectedState)
                    SocketDisconnected();
                else
                    DeliverData();
            }
        });
    return true;
}
