#pragma once
// One DCC file transfer in either direction. The sender listens and writes the file in blocks
// of 512 bytes, one block per acknowledgement; the receiver connects, writes what arrives and
// acknowledges its running total (4 bytes, most significant first). No window: the transfer
// window shows what this reports.

#include "dccoffer.h"
#include "net/WSocket.h"
#include "net/WSockets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <functional>

class TDccTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr int BlockSize = 512;

    explicit TDccTransfer(QObject* parent = nullptr);
    ~TDccTransfer() override;

    // Sending: opens the file and listens on `localAddress` only (the chat connection's own
    // address, which the offer names; port 0: a random one from 1024 to 30023). False, with
    // Error set, when that cannot be done (a missing or empty file, an address that is not
    // IPv4, no port).
    bool StartSending(const QString& path, const QString& localAddress, quint16 port = 0);
    // The offer's arguments for the CTCP query: name, address, port, size.
    QString OfferArguments() const;
    // Receiving: creates the file (an existing one is replaced) and connects to the sender.
    bool StartReceiving(const QString& path, const TDccOffer& offer);
    // Ends the transfer from this side.
    void Cancel();

    bool Sending() const { return FSending; }
    bool Done() const { return FDone; }
    quint32 Transferred() const { return FTransferred; }
    quint32 Size() const { return FSize; }
    quint16 ListeningPort() const { return FServer.ListeningPort(); }
    QString Status = QStringLiteral(" Waiting for Connection");
    QString Error;

    std::function<void(TDccTransfer*)> OnStatus, OnProgress;
    // The transfer ended without the whole file: why, in words for the user.
    std::function<void(TDccTransfer*, const QString& message)> OnFailed;

    static quint32 AddressNumber(const QString& dotted);
    // "50000 of 100000 (50%) "
    static QString SpeedText(quint32 transferred, quint32 size);
    // "0:05 remaining 10000 cps"
    static QString TimeText(quint32 transferred, quint32 size, qint64 elapsedMs);
    QString SpeedText() const { return SpeedText(FTransferred, FSize); }
    QString TimeText() const;

private:
    void SetStatus(const QString& status);
    void Progress();
    void SendBlock();
    void AcknowledgementsArrived();
    void FinishSending();
    void DataArrived();
    void Fail(const QString& message);

    bool FSending = false, FDone = false;
    quint32 FSize = 0, FTransferred = 0;
    QString FPath;
    QFile FFile;
    QElapsedTimer FClock;
    TTCPServer FServer;
    QString FOfferAddress;           // dotted IPv4: listened on and offered
    TSocketHandle FClient = nullptr; // the receiver's connection, while sending
    TTCPClient FReceiver;
    QByteArray FAcks; // acknowledgement bytes not yet making up 4
};
