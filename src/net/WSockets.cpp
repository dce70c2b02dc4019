/*
 * Wraps Qt sockets into small components that report through std::function callbacks: a TCP
 * client, a TCP server that keeps a list of accepted connections, a UDP client tied to one peer,
 * and an ICMP pinger. They share TCustomWSockets. Its SocketError stores the code in LastError and
 * fires OnError, and its helpers turn port and host text into numbers and addresses before any
 * socket is made. TCP sockets end through CloseAfterSending, which lets queued output drain, or
 * ResetAndClose, which resets at once. Both delete with deleteLater, so a socket may be ended from
 * inside one of its own signals. The pinger sends NPings echo requests at Start and reports their
 * average round trip through OnReply once all replies arrive or Timeout ms pass.
 */
#include "WSockets.h"

#include "sockethelpers.h"

#include "core/error.h"
#include "platform/icmp.h"
#include "socketerrors.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <netdb.h>
#include <sys/socket.h>

namespace {
// Program-wide identifier and sequence counters of echo requests.
uint16_t GEchoId = 1000;
uint16_t GEchoSequence = 1000;
} // namespace

TCustomWSockets::TCustomWSockets(QObject* parent) : QObject(parent) {}

// LastError is set before OnError runs, so the handler and any caller checking afterwards see the
// same code.
void TCustomWSockets::SocketError(int code) {
    LastError = code;
    if (OnError)
        OnError(this, code, WSocketsErrorDesc(code));
}

// The text is trimmed before the lookup, so " 21 " is accepted, while the error message quotes it
// untrimmed; the throw leaves the caller before any socket is made.
quint16 TCustomWSockets::ResolvePort(const QString& port, const char* proto) {
    if (const std::optional<quint16> number = LookupPort(port.trimmed(), proto))
        return *number;
    throw EError(QString("'%1' is not a valid integer value").arg(port));
}

QString TCustomWSockets::ResolveHost(const QString& host) {
    // A literal address is normalised and returned without a name lookup.
    const QHostAddress direct(host.trimmed());
    if (!direct.isNull())
        return direct.toString();
    // A blocking lookup; IPv4 answers are preferred, and an IPv6 one is used only when no IPv4
    // address came back.
    const QHostInfo info = QHostInfo::fromName(host.trimmed());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    if (!info.addresses().isEmpty())
        return info.addresses().first().toString();
    // A name the resolver does not know gives WSAHOST_NOT_FOUND; every other failure, including a
    // lookup with no addresses, gives WSANO_DATA.
    SocketError(info.error() == QHostInfo::HostNotFound ? WSAHOST_NOT_FOUND : WSANO_DATA);
    return {};
}

void TCustomWSockets::ResetAndClose(QTcpSocket* socket) {
    if (!socket)
        return;
    // Cutting all of the socket's connections first keeps its closing signals from reaching
    // handlers that would close it a second time.
    socket->disconnect();
    if (socket->socketDescriptor() >= 0)
        ::shutdown(int(socket->socketDescriptor()), SHUT_RDWR);
    SetResetOnClose(*socket);
    socket->abort();
    // deleteLater rather than delete, so this may run inside a slot the socket itself is emitting.
    socket->deleteLater();
}

void TCustomWSockets::CloseAfterSending(QTcpSocket* socket) {
    if (!socket)
        return;
    // An unconnected socket, or one with nothing queued, has nothing to wait for, so it is reset
    // at once.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() == 0) {
        ResetAndClose(socket);
        return;
    }
    // Bytes written just before the close still go out: the socket closes once they are sent.
    socket->disconnect();
    // Once the graceful close completes the socket deletes itself; no other handler is left to see
    // it.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

// ---- TTCPClient

TTCPClient::TTCPClient(QObject* parent) : TCustomWSockets(parent) {}
TTCPClient::~TTCPClient() {
    ResetAndClose(FSocket);
}

void TTCPClient::Open() {
    // Open always starts from a closed state. ResolvePort may throw after this, and an unresolved
    // host returns with State closed and OnError already fired.
    Close();
    const quint16 port = ResolvePort(Port, "tcp");
    const QString address = ResolveHost(Host);
    if (address.isEmpty())
        return;
    FSocket = new QTcpSocket(this);
    QTcpSocket* socket = FSocket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        State = StateConnected;
        if (OnConnect)
            OnConnect(this, socket);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (OnData)
            OnData(this, socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // A socket that is no longer the current one (closed or replaced since) is ignored.
        if (FSocket != socket)
            return;
        FSocket = nullptr;
        ResetAndClose(socket);
        State = StateClosed;
        if (OnClose)
            OnClose(this, socket);
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError e) {
                if (e == QAbstractSocket::RemoteHostClosedError && State == StateConnected)
                    return; // the disconnection is reported as a close
                // Reset before the connection was reported: that is a failed connect.
                SocketError(e == QAbstractSocket::RemoteHostClosedError ? WSAECONNRESET
                                                                        : SocketErrorCode(*socket));
                // Only a socket that has given up, as after a failed connect, is torn down here;
                // other errors are only reported.
                if (FSocket == socket && socket->state() == QAbstractSocket::UnconnectedState) {
                    FSocket = nullptr;
                    ResetAndClose(socket);
                    State = StateClosed;
                }
            });
    // State stays open (connecting) until the connected signal moves it to connected.
    State = StateOpen;
    socket->connectToHost(address, port);
}

void TTCPClient::Close() {
    QTcpSocket* socket = FSocket;
    FSocket = nullptr;
    CloseAfterSending(socket);
    State = StateClosed;
}

int TTCPClient::WriteBuffer(const void* data, int count) {
    // Writing is refused with WSAENOTCONN until the connection is up, including while still
    // connecting.
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState) {
        SocketError(WSAENOTCONN);
        return -1;
    }
    const qint64 n = FSocket->write(static_cast<const char*>(data), count);
    if (n < 0) {
        SocketError(SocketErrorCode(*FSocket));
        return -1;
    }
    return int(n);
}

void TTCPClient::Write(const QByteArray& text) {
    WriteBuffer(text.constData(), int(text.size()));
}

QByteArray TTCPClient::Read() {
    if (!FSocket)
        return {};
    // With nothing buffered, up to 300 bytes are asked for; the read returns whatever the socket
    // then holds, possibly nothing.
    const qint64 waiting = FSocket->bytesAvailable();
    return FSocket->read(waiting > 0 ? waiting : 300);
}

// ---- TTCPServer

TTCPServer::TTCPServer(QObject* parent) : TCustomWSockets(parent) {}
TTCPServer::~TTCPServer() {
    Close();
}

quint16 TTCPServer::ListeningPort() const {
    return FServer ? FServer->serverPort() : 0;
}

void TTCPServer::Open() {
    Close();
    const quint16 port = ResolvePort(Port, "tcp");
    FServer = new QTcpServer(this);
    // Once five connections are waiting un-taken, the server stops accepting more until
    // AcceptPending drains them.
    FServer->setMaxPendingConnections(5);
    const QHostAddress address =
        Addr.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(Addr);
    // An Addr that does not parse as an address gives a null address and fails the same way as a
    // failed listen.
    if (address.isNull() || !FServer->listen(address, port)) {
        // The error is read before the server it comes from is deleted.
        const int code = SocketErrorCode(FServer->serverError());
        delete FServer;
        FServer = nullptr;
        SocketError(code);
        return;
    }
    connect(FServer, &QTcpServer::newConnection, this, &TTCPServer::AcceptPending);
    State = StateListening;
}

void TTCPServer::AcceptPending() {
    // Drains every queued connection; FServer is tested each round because an OnAccept handler may
    // close the server.
    while (FServer && FServer->hasPendingConnections()) {
        QTcpSocket* client = FServer->nextPendingConnection();
        if (!client)
            return;
        // Reparented from the QTcpServer to this component, so deleting the server does not delete
        // the accepted socket with it.
        client->setParent(this);
        FClients.push_back(client);
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            if (OnData)
                OnData(this, client);
        });
        // OnClose sees the handle while it is still listed; Remove then unlists it and schedules
        // its deletion.
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            if (OnClose)
                OnClose(this, client);
            Remove(client);
        });
        if (OnAccept)
            OnAccept(this, client);
    }
}

void TTCPServer::Remove(TSocketHandle socket) {
    // Unknown or already removed handles are ignored, so Disconnect after a close does nothing.
    const auto it = std::find(FClients.begin(), FClients.end(), socket);
    if (it == FClients.end())
        return;
    // Unlisted before closing, so Write and Read refuse the handle from now on.
    FClients.erase(it);
    CloseAfterSending(socket);
}

int TTCPServer::Write(TSocketHandle socket, const void* data, int count) {
    // The membership test runs first, so a handle already removed, and possibly deleted, is never
    // dereferenced.
    if (std::find(FClients.begin(), FClients.end(), socket) == FClients.end() ||
        socket->state() != QAbstractSocket::ConnectedState) {
        SocketError(WSAENOTCONN);
        return -1;
    }
    const qint64 n = socket->write(static_cast<const char*>(data), count);
    if (n < 0) {
        SocketError(SocketErrorCode(*socket));
        return -1;
    }
    return int(n);
}

int TTCPServer::Read(TSocketHandle socket, void* buffer, int size) {
    if (std::find(FClients.begin(), FClients.end(), socket) == FClients.end()) {
        SocketError(WSAENOTSOCK);
        return -1;
    }
    // Returns the bytes copied, 0 when none are buffered, or -1 from QIODevice on failure.
    return int(socket->read(static_cast<char*>(buffer), size));
}

void TTCPServer::Disconnect(TSocketHandle socket) {
    Remove(socket);
}

void TTCPServer::Close() {
    // Each client is closed gracefully, so its queued output still goes out.
    while (!FClients.empty())
        Remove(FClients.back());
    if (FServer) {
        FServer->close();
        FServer->deleteLater();
        FServer = nullptr;
    }
    State = StateClosed;
}

// ---- TUDPClient

TUDPClient::TUDPClient(QObject* parent) : TCustomWSockets(parent) {}
TUDPClient::~TUDPClient() {
    Close();
}

void TUDPClient::Open() {
    Close();
    const quint16 port = ResolvePort(Port, "udp");
    const QString address = ResolveHost(Host);
    if (address.isEmpty())
        return;
    FSocket = new QUdpSocket(this);
    QUdpSocket* socket = FSocket;
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] {
        if (OnData)
            OnData(this, socket);
    });
    connect(socket, &QUdpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        SocketError(SocketErrorCode(*socket));
    });
    // On a UDP socket connectToHost only fixes the peer, so plain write and read work with that
    // peer's datagrams; nothing is sent yet.
    socket->connectToHost(address, port);
    State = StateOpen;
}

void TUDPClient::Close() {
    if (FSocket) {
        // Only connections to this component are cut, and the socket goes through deleteLater, so
        // Close may run from the socket's own readyRead.
        FSocket->disconnect(this);
        FSocket->abort();
        FSocket->deleteLater();
        FSocket = nullptr;
    }
    State = StateClosed;
}

void TUDPClient::Write(const QByteArray& datagram) {
    if (!FSocket) {
        SocketError(WSAENOTCONN);
        return;
    }
    if (FSocket->write(datagram) < 0)
        SocketError(SocketErrorCode(*FSocket));
}

QByteArray TUDPClient::Read() {
    if (!FSocket || !FSocket->hasPendingDatagrams())
        return {};
    // pendingDatagramSize is -1 when the size cannot be told, so the buffer is clamped at 0; it is
    // then shrunk to the bytes read, which gives an empty array on failure.
    QByteArray datagram(qMax<qint64>(FSocket->pendingDatagramSize(), 0), '\0');
    const qint64 n = FSocket->readDatagram(datagram.data(), datagram.size());
    datagram.resize(qMax<qint64>(n, 0));
    return datagram;
}

// ---- TPinger

TPinger::TPinger(QObject* parent) : TCustomWSockets(parent) {
    // Single-shot: Finish runs once, Timeout ms after Start, unless all replies came first and
    // Stop halted the timer.
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TPinger::Finish);
}

TPinger::~TPinger() {
    Stop();
}

QByteArray TPinger::EchoData(uint32_t sendTimeMs) {
    QByteArray data(1, '\x55'); // filler; comes back unexamined
    // The send time is stored low byte first: 0x01020304 gives the bytes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        data += char((sendTimeMs >> shift) & 0xFF);
    // 32 bytes 0x20..0x3F follow, for 1 + 4 + 32 = 37 data bytes.
    for (int c = 0x20; c <= 0x3F; ++c)
        data += char(c);
    return data;
}

void TPinger::Start() {
    Stop();
    // The counters are reset here and not in Stop, so they stay readable after a run ends.
    Replies = 0;
    FTimeSum = 0;
    int error = 0;
    FIcmp = TIcmpSocket::Open(&error);
    if (!FIcmp) {
        SocketError(ErrnoToSocketError(error));
        return;
    }
    const QString address = ResolveHost(Host);
    QHostAddress target(address);
    // ResolveHost has already fired OnError for an empty result, so only a non-IPv4 address
    // reports a code here.
    if (address.isEmpty() || target.protocol() != QAbstractSocket::IPv4Protocol) {
        if (!address.isEmpty())
            SocketError(10047);
        FIcmp.reset();
        return;
    }
    FNotifier = new QSocketNotifier(FIcmp->Descriptor(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TPinger::ReadReplies);
    State = StateOpen;
    // Sequence numbers come from a counter shared by all pingers; the first one of this run is
    // kept so replies can be matched by offset.
    FirstSequence = GEchoSequence;
    for (int i = 0; i < NPings; ++i) {
        const QByteArray packet =
            BuildEchoRequest(GEchoId++, GEchoSequence++, EchoData(TickCountMs()));
        // A send failure stops the remaining sends, but the timer still starts, so Finish reports
        // on whatever replies do arrive.
        if (const int e = FIcmp->Send(target.toIPv4Address(), packet)) {
            SocketError(ErrnoToSocketError(e));
            break;
        }
    }
    FTimer->start(Timeout);
}

void TPinger::ReadReplies() {
    // FIcmp is tested each round because Finish, through Stop, resets it.
    while (FIcmp) {
        const auto reply = FIcmp->Read();
        if (!reply)
            return;
        // Echo replies only: a raw socket on loopback also sees our own requests.
        if (reply->Type != 0 || reply->Packet.size() < 8 + 37)
            continue;
        // The offset is taken in 16 bits, so it survives wraparound: a first sequence of 65534 and
        // a reply sequence of 1 give offset 3. Replies to other runs give large offsets and are
        // dropped.
        const uint16_t offset = uint16_t(reply->Sequence - FirstSequence);
        if (offset >= NPings)
            continue;
        const QByteArray& p = reply->Packet;
        // The send time sits at bytes 9..12, after the 8 bytes ahead of the echo data and the
        // filler byte, and is read back low byte first.
        const uint32_t sent = uint32_t(uint8_t(p[9])) | (uint32_t(uint8_t(p[10])) << 8) |
                              (uint32_t(uint8_t(p[11])) << 16) | (uint32_t(uint8_t(p[12])) << 24);
        ++Replies;
        // The elapsed time is taken modulo 2^32, matching the 32-bit send time carried in the
        // packet.
        FTimeSum += uint32_t(TickCountMs() - sent);
        if (Replies >= NPings) {
            Finish();
            return;
        }
    }
}

void TPinger::Finish() {
    // The average is fixed before Stop runs; with no replies it is 9999. Four replies summing 100
    // ms give 25.
    AverageTime = Replies > 0 ? int(FTimeSum / Replies) : 9999;
    Stop();
    if (OnReply)
        OnReply(this);
}

void TPinger::Stop() {
    FTimer->stop();
    // Disabled, then deleted later: Stop can run inside the notifier's own activated signal,
    // through ReadReplies and Finish.
    if (FNotifier) {
        FNotifier->setEnabled(false);
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
    FIcmp.reset();
    State = StateClosed;
}
