#pragma once
// The simple socket components: a TCP client and server for file transfers, a UDP client for
// the time report, and a pinger for mirrors. Every write goes to the system at once (no send
// queue); every failing call fires OnError with the code and its text.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class TIcmpSocket;

// A connection of a server or client; the handle the events carry.
using TSocketHandle = QTcpSocket*;

class TCustomWSockets : public QObject {
    Q_OBJECT
public:
    enum {
        StateNotStarted = 0,
        StateClosed = 1,
        StateConnected = 2,
        StateListening = 3,
        StateOpen = 4
    };

    explicit TCustomWSockets(QObject* parent = nullptr);

    int State = StateClosed;
    int LastError = 0;
    QString LocalIP;

    std::function<void(TCustomWSockets*, int error, const QString& text)> OnError;

protected:
    void SocketError(int code);
    // Port as a number or a service name of `proto`; throws EError (a conversion error).
    static quint16 ResolvePort(const QString& port, const char* proto);
    // Dotted address, the broadcast address, or a name looked up (waiting for the answer).
    // Empty on failure (OnError has fired).
    QString ResolveHost(const QString& host);
    // Shut down, lingering on with time 0 (a reset), close.
    static void ResetAndClose(QTcpSocket* socket);
    // Closes once what was written has gone out (a reset when nothing is waiting).
    static void CloseAfterSending(QTcpSocket* socket);
};

class TTCPClient : public TCustomWSockets {
    Q_OBJECT
public:
    explicit TTCPClient(QObject* parent = nullptr);
    ~TTCPClient() override;

    QString Host, Port;
    bool Authorized = false;

    void Open();
    void Close();
    void Write(const QByteArray& text);
    int WriteBuffer(const void* data, int count);
    QByteArray Read();

    std::function<void(TTCPClient*, TSocketHandle)> OnConnect, OnData, OnClose;

private:
    QTcpSocket* FSocket = nullptr;
};

class TTCPServer : public TCustomWSockets {
    Q_OBJECT
public:
    explicit TTCPServer(QObject* parent = nullptr);
    ~TTCPServer() override;

    QString Port;
    QString Addr;                  // the IPv4 address listened on; every interface's when empty
    quint16 ListeningPort() const; // the port bound (useful with Port "0")

    void Open();
    void Close();
    int Write(TSocketHandle socket, const void* data, int count);
    int Read(TSocketHandle socket, void* buffer, int size);
    void Disconnect(TSocketHandle socket);
    const std::vector<TSocketHandle>& Clients() const { return FClients; }

    std::function<void(TTCPServer*, TSocketHandle)> OnAccept, OnData, OnClose;

private:
    void AcceptPending();
    void Remove(TSocketHandle socket);

    QTcpServer* FServer = nullptr;
    std::vector<TSocketHandle> FClients;
};

class TUDPClient : public TCustomWSockets {
    Q_OBJECT
public:
    explicit TUDPClient(QObject* parent = nullptr);
    ~TUDPClient() override;

    QString Host, Port;
    bool Authorized = false;

    void Open();
    void Close();
    void Write(const QByteArray& datagram);
    QByteArray Read();

    std::function<void(TUDPClient*, QUdpSocket*)> OnData;

private:
    QUdpSocket* FSocket = nullptr;
};

class TPinger : public TCustomWSockets {
    Q_OBJECT
public:
    explicit TPinger(QObject* parent = nullptr);
    ~TPinger() override;

    QString Host;
    int NPings = 4;
    int Timeout = 3000;
    int AverageTime = 9999;
    int Replies = 0;
    uint16_t FirstSequence = 0;

    void Start();
    void Stop();

    std::function<void(TPinger*)> OnReply;

    // The 37 data bytes of an echo request: filler, send time (ms, little-endian), 0x20..0x3F.
    static QByteArray EchoData(uint32_t sendTimeMs);

private:
    void ReadReplies();
    void Finish();

    std::unique_ptr<TIcmpSocket> FIcmp;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FTimer = nullptr;
    int64_t FTimeSum = 0;
};
