#pragma once
// The HTTP side of the service: the directory list ("/?compress=1&genre=..&ip=.."), station
// button images ("/buttons/NAME.bmp"), the message of the day ("/motd/motd.asp?cmd=..."), and
// clear errors for anything else. Each connection has
// a deadline for its request, so a slow or silent client holds nobody else.

#include "stationstore.h"
#include "webpages.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

class TDirectoryService : public QObject {
    Q_OBJECT
public:
    TDirectoryService(TStationStore& store, QObject* parent = nullptr);

    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 Port() const;

    // The operator's news file for the message of the day; empty: a greeting of our own.
    QString MotdFile;
    // The private key that signs the update offers in it (PEM); empty: offers go unsigned.
    QByteArray UpdateKeyPem;
    int RequestTimeoutMs = 10000;
    int MaxConnections = 512; // beyond it, new clients wait in the listen queue
    int MaxPerAddress = 64;   // beyond it, a client is answered 503 and closed at once
    static constexpr qsizetype MaxCachedAnswers = 256;
    // How long a finished connection waits for the client to close before it is reset.
    static constexpr int LingerMs = 5000;

    // The answer to one request target (exposed for tests and benchmarks).
    QByteArray Answer(const QByteArray& method, const QByteArray& target);
    QByteArray Answer(const TWebRequest& request);
    // The largest request body taken (the message board's posts).
    static constexpr qsizetype MaxRequestBody = 16384;
    TWebPages& Pages() { return FPages; }

private:
    void Accept();
    void Read(QTcpSocket* socket);
    void Finish(QTcpSocket* socket, const QByteArray& response);
    void Refuse(QTcpSocket* socket, const QByteArray& response);
    bool TakeAnswer(QTcpSocket* socket);
    void Closed(QTcpSocket* socket, const QHostAddress& peer);
    QByteArray DirectoryAnswer(QByteArrayView query);

    TStationStore& FStore;
    TWebPages FPages;
    QTcpServer* FServer = nullptr;
    int FConnections = 0;
    int FPeak = 0; // most connections since the last quiet moment
    QHash<QHostAddress, int> FPerAddress;
    // Whole answers by query, valid for one store version.
    QHash<QByteArray, QByteArray> FCache;
    uint64_t FCacheVersion = 0;
};

QByteArray HttpResponse(int status, const QByteArray& contentType, const QByteArray& body,
                        bool headOnly = false);
// A plain-text answer: "<status> <reason>: <detail>".
QByteArray ErrorResponse(int status, const QByteArray& detail);
