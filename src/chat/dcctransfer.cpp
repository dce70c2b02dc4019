/*
 * Runs one DCC transfer over a listening TTCPServer when sending, or a TTCPClient when receiving.
 * FDone is the end flag that every ending path checks. When sending, StartSending opens the file
 * and listens; the first accepted connection gets a block at once, and each 4-byte acknowledgement
 * releases the next block until the count reaches FSize. When receiving, StartReceiving creates
 * the file and connects; DataArrived writes, acknowledges, and closes once the size is reached.
 * Fail, Cancel and FinishSending end the transfer once each, and report through OnStatus,
 * OnProgress and OnFailed.
 */
#include "dcctransfer.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

TDccTransfer::TDccTransfer(QObject* parent) : QObject(parent) {
    FServer.OnAccept = [this](TTCPServer* s, TSocketHandle h) {
        // A second connection, or one arriving after the end, is dropped at once; only FClient is
        // ever served.
        if (FClient || FDone) {
            s->Disconnect(h); // one receiver only
            return;
        }
        FClient = h;
        // One block waits for each acknowledgement: small writes must not wait for more.
        h->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        FTransferred = 0;
        FClock.start();
        SetStatus("Connected");
        // The first block goes out without waiting; from then on the receiver's acknowledgements
        // pace the sending.
        SendBlock();
    };
    FServer.OnData = [this](TTCPServer*, TSocketHandle h) {
        if (h == FClient)
            AcknowledgementsArrived();
    };
    // The receiver closing its side ends the send through FinishSending, which returns at once
    // when the transfer is already done.
    FServer.OnClose = [this](TTCPServer*, TSocketHandle h) {
        if (h == FClient) {
            FClient = nullptr;
            FinishSending();
        }
    };
    FServer.OnError = [this](TCustomWSockets*, int, const QString& text) {
        // Server errors count only on the sending side and only before a receiver has connected;
        // after that, the close handler ends things.
        if (!FDone && FSending && !FClient)
            Fail("The transfer could not start: " + text);
    };
    FReceiver.OnConnect = [this](TTCPClient*, TSocketHandle h) {
        h->setSocketOption(QAbstractSocket::LowDelayOption, 1); // acknowledgements go at once
        FTransferred = 0;
        FClock.start();
        SetStatus("Connected");
    };
    FReceiver.OnData = [this](TTCPClient*, TSocketHandle) { DataArrived(); };
    // A close that comes before DataArrived has set FDone is a failure; the normal end clears this
    // handler before closing.
    FReceiver.OnClose = [this](TTCPClient*, TSocketHandle) {
        if (!FDone)
            Fail("Sender closed file transfer");
    };
    FReceiver.OnError = [this](TCustomWSockets*, int, const QString& text) {
        // The !FSending test confines connection errors to the receiving direction.
        if (!FDone && !FSending)
            Fail("Could not connect to the sender: " + text);
    };
}

// The close and error handlers are cleared so that closing the sockets, as the members are
// destroyed, cannot run Fail or FinishSending on this object.
TDccTransfer::~TDccTransfer() {
    FServer.OnClose = nullptr;
    FReceiver.OnClose = nullptr;
    FReceiver.OnError = nullptr;
    FServer.OnError = nullptr;
}

// Every status change goes through here, so OnStatus sees the new Status already stored.
void TDccTransfer::SetStatus(const QString& status) {
    Status = status;
    if (OnStatus)
        OnStatus(this);
}

// ---- sending

bool TDccTransfer::StartSending(const QString& path, const QString& localAddress, quint16 port) {
    // The direction is set first so that the socket handlers and Fail treat any failure from here
    // on as a sending one.
    FSending = true;
    FPath = path;
    // A peer connects to what the offer names: the address the chat connection leaves from,
    // and nothing else listens (an IPv4 address written as IPv6 is taken as IPv4).
    bool isV4 = false;
    const quint32 v4 = QHostAddress(localAddress).toIPv4Address(&isV4);
    if (!isV4) {
        Error = QString("A file can be offered only over a chat connection on IPv4 (this one "
                        "leaves from \"%1\").")
                    .arg(localAddress);
        return false;
    }
    FOfferAddress = QHostAddress(v4).toString();
    FServer.Addr = FOfferAddress;
    FFile.setFileName(path);
    if (!FFile.open(QIODevice::ReadOnly)) {
        Error = QString("Cannot open %1: %2").arg(path, FFile.errorString());
        return false;
    }
    // Sizes and acknowledgements are 32-bit counts, so a file over UINT32_MAX bytes cannot be
    // described. An empty file would never draw an acknowledgement.
    if (FFile.size() == 0 || FFile.size() > qint64(UINT32_MAX)) {
        Error = FFile.size() == 0
                    ? QString("%1 is empty: there is nothing to send.").arg(path)
                    : QString("%1 is larger than a transfer can carry (4 GB).").arg(path);
        FFile.close();
        return false;
    }
    FSize = quint32(FFile.size());
    // bounded(29000) yields 0 to 28999, so a random port lies from 1024 to 30023; a nonzero port
    // is used as given.
    FServer.Port = QString::number(port ? port : 1024 + QRandomGenerator::global()->bounded(29000));
    FServer.Open();
    // Success is judged by the server's state after Open. The file is closed again on failure so
    // that no handle stays open.
    if (FServer.State != TCustomWSockets::StateListening) {
        Error = "Cannot listen for the receiver on port " + FServer.Port;
        FFile.close();
        return false;
    }
    return true;
}

quint32 TDccTransfer::AddressNumber(const QString& dotted) {
    quint32 n = 0;
    for (const QString& part : dotted.split(u'.'))
        n = n * 256 + quint32(part.toUInt() & 0xFF);
    return n;
}

QString TDccTransfer::OfferArguments() const {
    // The name holds no blanks: they would split the offer's fields.
    const QString name = QFileInfo(FPath).fileName().replace(u' ', u'_');
    // Example result: "my_song.mp3 3232235777 4321 100000". The port is read back from the server,
    // so a randomly chosen one is reported correctly.
    return QString("%1 %2 %3 %4")
        .arg(name)
        .arg(AddressNumber(FOfferAddress))
        .arg(FServer.ListeningPort())
        .arg(FSize);
}

void TDccTransfer::SendBlock() {
    if (!FFile.isOpen() || FDone || !FClient)
        return;
    char block[BlockSize];
    // At most one block is read; at the end of the file n is 0 and nothing is sent.
    const qint64 n = FFile.read(block, BlockSize);
    if (n <= 0)
        return;
    // The socket may take fewer bytes than were read; only what it took is counted.
    const int written = FServer.Write(FClient, block, int(n));
    if (written > 0)
        FTransferred += quint32(written);
    Progress();
}

// Everything pending is drained into FAcks first, so acknowledgements split across reads join up
// there.
void TDccTransfer::AcknowledgementsArrived() {
    char buffer[4096];
    int n;
    while ((n = FServer.Read(FClient, buffer, sizeof buffer)) > 0)
        FAcks.append(buffer, n);
    // An acknowledgement may come in pieces: only whole ones count, one block for each.
    while (FAcks.size() >= 4 && !FDone && FClient) {
        FAcks.remove(0, 4);
        // The acknowledgement that arrives after the last block ends the send. FClient is cleared
        // before Disconnect so that OnClose no longer matches this handle, and FinishSending runs
        // just once, from here.
        if (FTransferred >= FSize) {
            TSocketHandle client = FClient;
            FClient = nullptr;
            FServer.Disconnect(client);
            FinishSending();
        } else {
            SendBlock();
        }
    }
}

// FinishSending runs only once, and also serves the case where the receiver closes first.
void TDccTransfer::FinishSending() {
    if (FDone)
        return;
    FDone = true;
    FFile.close();
    FServer.Close();
    SetStatus("Done Sending");
}

// ---- receiving

bool TDccTransfer::StartReceiving(const QString& path, const TDccOffer& offer) {
    // An existing file at path is truncated. FSize comes from the offer and caps what DataArrived
    // writes.
    FSending = false;
    FPath = path;
    FSize = offer.Size;
    FFile.setFileName(path);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Error = QString("Cannot create %1: %2").arg(path, FFile.errorString());
        return false;
    }
    FReceiver.Host = offer.Address;
    FReceiver.Port = QString::number(offer.Port);
    // True only means the connection attempt started; a failure to connect arrives later through
    // OnError and Fail.
    FReceiver.Open();
    return true;
}

void TDccTransfer::DataArrived() {
    const QByteArray data = FReceiver.Read();
    if (FDone || !FFile.isOpen() || data.isEmpty())
        return;
    // A sender that sends more than it announced: the rest is not written.
    const qint64 wanted = qMin<qint64>(data.size(), qint64(FSize) - FTransferred);
    if (wanted <= 0)
        return;
    if (FFile.write(data.constData(), wanted) != wanted) {
        Fail(QString("Cannot write %1: %2").arg(FPath, FFile.errorString()));
        return;
    }
    FTransferred += quint32(wanted);
    Progress();
    // With FSize 1300, acknowledgements go out at 512, 1024 and 1300. Each carries the running
    // total in 4 big-endian bytes, e.g. 1300 is 00 00 05 14.
    if (FTransferred % BlockSize == 0 || FTransferred == FSize) {
        char ack[4];
        qToBigEndian(FTransferred, ack);
        FReceiver.WriteBuffer(ack, 4);
    }
    if (FTransferred == FSize) {
        FDone = true;
        // OnClose is cleared first so that closing this side is not reported as "Sender closed
        // file transfer".
        FReceiver.OnClose = nullptr;
        FReceiver.Close(); // after the last acknowledgement has gone out
        FFile.close();
        SetStatus("Done Receiving");
    }
}

// ---- both

void TDccTransfer::Fail(const QString& message) {
    // FDone is set before the sockets are closed, so handlers that closing sets off find the
    // transfer ended and return.
    if (FDone)
        return;
    FDone = true;
    FServer.Close();
    FReceiver.OnClose = nullptr;
    FReceiver.Close();
    if (FFile.isOpen()) {
        const bool partial = !FSending;
        FFile.close();
        // What arrived is kept, under a name that says it is not the whole file.
        if (partial) {
            // Example: "song.mp3" becomes "song.mp3.part". Any older .part file is removed first
            // because QFile::rename does not replace an existing file.
            const QString kept = FPath + ".part";
            QFile::remove(kept);
            QFile::rename(FPath, kept);
        }
    }
    Error = message;
    SetStatus(message);
    if (OnFailed)
        OnFailed(this, message);
}

void TDccTransfer::Cancel() {
    if (FDone)
        return;
    // Cancelling a send closes quietly with status "Cancelled" and no OnFailed. Cancelling a
    // receive goes through Fail, which keeps the partial file and calls OnFailed.
    if (FSending) {
        if (FClient)
            FServer.Disconnect(FClient);
        FClient = nullptr;
        FDone = true;
        FFile.close();
        FServer.Close();
        SetStatus("Cancelled");
    } else {
        Fail("Cancelled");
    }
}

void TDccTransfer::Progress() {
    if (OnProgress)
        OnProgress(this);
}

QString TDccTransfer::SpeedText(quint32 transferred, quint32 size) {
    // Example: 50000 of 100000 gives "50000 of 100000 (50%) ". A size of 0 shows 100%. The
    // arithmetic runs in 64 bits so that n·100 cannot overflow.
    const quint64 n = transferred ? transferred : 1;
    return QString("%1 of %2 (%3%) ").arg(transferred).arg(size).arg(size ? n * 100 / size : 100);
}

QString TDccTransfer::TimeText(quint32 transferred, quint32 size, qint64 elapsedMs) {
    const quint64 n = transferred ? transferred : 1;
    // Example: 50000 of 100000 bytes after 5000 ms gives elapsed 5 s, rate 10000 cps and 5 s left,
    // which prints as "0:05 remaining 10000 cps". Elapsed time and rate are at least 1, so nothing
    // is divided by zero.
    const quint64 elapsed = quint64(qMax<qint64>(1, elapsedMs / 1000));
    const quint64 rate = qMax<quint64>(1, n / elapsed);
    const quint64 left = (size > transferred ? size - transferred : 0) / rate;
    return QString("%1:%2 remaining %3 cps")
        .arg(left / 60)
        .arg(left % 60, 2, 10, QChar(u'0'))
        .arg(rate);
}

QString TDccTransfer::TimeText() const {
    // Before the clock has started, elapsed counts as 0 ms, which TimeText treats as 1 second.
    return TimeText(FTransferred, FSize, FClock.isValid() ? FClock.elapsed() : 0);
}
