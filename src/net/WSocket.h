#pragma once
// The program's TCP client socket: non-blocking on the UI thread's event loop, with an
// asynchronous name lookup, a SOCKS 4/4A/5 client, and listening for one data connection.
// Reports through events; errors without an error event are raised as ESocketException.

#include "core/error.h"
#include "hostlookup.h"
#include "socksnegotiation.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

enum TSocketState {
    wsInvalidState,
    wsOpened,
    wsBound,
    wsConnecting,
    wsConnected,
    wsAccepting,
    wsListening,
    wsClosed
};
enum TSocksAuthentication { socksNoAuthentication, socksAuthenticateUsercode };

class ESocketException : public EError {
public:
    using EError::EError;
};

// The addresses of the local host: those of its name, then those of its interfaces; an
// address that is not loopback comes first when there is one.
QStringList LocalIPList();

class TWSocket : public QObject {
    Q_OBJECT
public:
    explicit TWSocket(QObject* parent = nullptr);
    ~TWSocket() override;

    QString Addr() const { return FAddr; }
    void SetAddr(const QString& addr); // only while closed
    QString Port() const { return FPort; }
    void SetPort(const QString& port);
    QString Proto() const { return FProto; }
    void SetProto(const QString& proto);
    TSocketState State() const { return FState; }
    int LastError() const { return FLastError; }
    QString DnsResult() const { return FDnsResultList.value(0); }
    QStringList DnsResultList() const { return FDnsResultList; }
    qint64 RcvdCount() const;
    quint16 LocalPort() const; // the port of a listening or connected socket
    QString LocalAddr() const; // the local address of a connected socket; empty otherwise
    QString PeerAddr() const;  // the address a connected socket is connected to

    QString SocksServer() const { return FSocksServer; }
    void SetSocksServer(const QString& server);
    QString SocksPort() const { return FSocksPort; }
    void SetSocksPort(const QString& port);
    QString SocksLevel() const { return FSocksLevel; }
    void SetSocksLevel(const QString& level);
    QString SocksUsercode() const { return FSocksUsercode; }
    void SetSocksUsercode(const QString& user) { FSocksUsercode = user; }
    QString SocksPassword() const { return FSocksPassword; }
    void SetSocksPassword(const QString& pass) { FSocksPassword = pass; }
    TSocksAuthentication SocksAuthentication() const { return FSocksAuthentication; }
    void SetSocksAuthentication(TSocksAuthentication a) { FSocksAuthentication = a; }

    // TLS over the connection (after the SOCKS negotiation, if any): the session is reported
    // connected once the handshake is done. Set while closed.
    bool Tls() const { return FTls; }
    void SetTls(bool on);
    // SHA-256 fingerprint (hex) of a certificate accepted although it is not trusted.
    QByteArray AcceptedFingerprint;

    void Connect();
    void Close(); // graceful: what was sent still goes out
    void Abort(); // at once: unsent data is dropped and the connection reset
    int Send(const void* data, int count);
    int SendStr(const QByteArray& text);
    int Receive(void* buffer, int count);
    QByteArray ReceiveStr();
    void DnsLookup(const QString& name);
    void CancelDnsLookup();
    // Listens on Addr (any when empty) and Port ("0": any free port) for one connection.
    void Listen();
    // Takes the waiting connection: the socket is then connected to that peer.
    bool Accept();

    // Events; the sender comes first.
    std::function<void(TWSocket*, int error)> OnDnsLookupDone;
    std::function<void(TWSocket*, int error)> OnSessionConnected;
    std::function<void(TWSocket*, int error)> OnSessionAvailable;
    std::function<void(TWSocket*, int error)> OnDataAvailable;
    std::function<void(TWSocket*, int error)> OnDataSent;
    std::function<void(TWSocket*, int error)> OnSessionClosed;
    std::function<void(TWSocket*, TSocketState oldState, TSocketState newState)> OnChangeState;
    std::function<void(TWSocket*, int error, const QString& message)> OnError;
    std::function<void(TWSocket*, int error, const QString& message)> OnSocksError;
    // The server's certificate was refused: why, and its fingerprint (to accept it later). The
    // session then closes.
    std::function<void(TWSocket*, const QString& message, const QByteArray& fingerprint)>
        OnTlsError;

    // The receive buffer bound of the platform socket.
    static constexpr qint64 ReadBufferSize = 64 * 1024;

private:
    void ChangeState(TSocketState newState);
    void RequireClosed(const char* message) const;
    // Settings change only while closed; values lose surrounding blanks and control characters.
    void SetWhileClosed(QString& field, const QString& value, const char* refusal);
    [[noreturn]] void Raise(const QString& message) const;
    void ReportError(int code, const QString& function);
    void StartConnection(const QString& host, quint16 port);
    void Attach(QTcpSocket* socket);
    void Detach(bool graceful);
    void SocketConnected();
    void SocketReadyRead();
    void SocketBytesWritten();
    void SocketDisconnected();
    void SocketError(int code);
    void DeliverData();
    void NegotiationFailed(int code, const QString& text);
    void FinishSession(int error);
    void StartTls();

    QString FAddr, FPort, FProto = QStringLiteral("tcp");
    TSocketState FState = wsClosed;
    int FLastError = 0;
    QStringList FDnsResultList;
    THostLookup FLookup; // a cancelled lookup's answer never comes

    QString FSocksServer, FSocksPort = QStringLiteral("1080"), FSocksLevel = QStringLiteral("5");
    QString FSocksUsercode, FSocksPassword;
    TSocksAuthentication FSocksAuthentication = socksNoAuthentication;
    bool FTls = false;
    std::unique_ptr<TSocksNegotiation> FSocks; // while negotiating

    QTcpSocket* FSocket = nullptr; // child of this while attached
    QTcpServer* FServer = nullptr; // child of this while listening
    QByteArray FPending;           // session bytes that came with the proxy's last answer
    bool FSendPending = false;
    quint64 FSession = 0; // changes whenever a connection ends
};
