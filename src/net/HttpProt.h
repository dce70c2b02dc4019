#pragma once
// HTTP/1.0 GET client, one document at a time, driven by socket events on the UI thread:
// direct or through an HTTP proxy, Basic authentication, redirections, and the body passed
// on in the chunks in which it arrives.

#include "WSocket.h"
#include "httpparse.h"

#include <QIODevice>
#include <QObject>
#include <QStringList>
#include <functional>

enum THttpState {
    httpReady,
    httpNotConnected,
    httpConnected,
    httpDnsLookup,
    httpConnecting,
    httpWaitingHeader,
    httpWaitingBody,
    httpAborting
};

class EHttpException : public EError {
public:
    using EError::EError;
};

class THttpCli : public QObject {
    Q_OBJECT
public:
    explicit THttpCli(QObject* parent = nullptr);
    ~THttpCli() override;

    // Request settings.
    QString URL;
    QString Proxy, ProxyPort = QStringLiteral("80"), ProxyUsername, ProxyPassword;
    QString Agent, Reference;
    QStringList ExtraHeaders; // further request lines, "Name: value"
    bool NoCache = false;
    QIODevice* ReceiveStream = nullptr; // not owned
    // The most body bytes taken (0: no limit): past it the document ends there, `Truncated`
    // set and the connection closed, so an endless body from a stranger costs nothing.
    qint64 MaxBodyBytes = 0;

    // Results.
    THttpState State() const { return FState; }
    int StatusCode = 0;
    QString ReasonText;
    qint64 ContentLength = -1;
    QString ContentType;
    QStringList HeaderLines;
    QString LastLine;
    qint64 ReceivedCount = 0;
    bool Truncated = false; // the body went past MaxBodyBytes
    QString DocumentName;
    QString Location;

    // Throws EHttpException "HTTP component is busy" unless Ready.
    void GetAsync();
    // Starts the request now when Ready, else as soon as the request in progress has ended
    // (after an Abort, Ready arrives only once the aborted request's events have run).
    // Abort cancels a request that is still waiting.
    void GetAsyncWhenReady();
    bool GetWaiting() const { return FGetWaiting; }
    void Abort();
    TWSocket& CtrlSocket() { return FSocket; }

    std::function<void(THttpCli*)> OnStateChange;
    std::function<void(THttpCli*)> OnHeaderData;
    std::function<void(THttpCli*)> OnHeaderEnd;
    std::function<void(THttpCli*)> OnDocBegin;
    std::function<void(THttpCli*, const char* data, int count)> OnDocData;
    std::function<void(THttpCli*)> OnDocEnd;

    static constexpr int ReceiveBufferSize = 8192;
    // Redirections followed for one request before it fails.
    static constexpr int MaxRedirections = 20;

private:
    void SetState(THttpState state);
    // Forgets the previous answer: status, header lines, lengths and type.
    void ResetResult();
    void PrepareTarget();
    void StartLookup();
    void LookupDone(int error);
    void SessionConnected(int error);
    void DataAvailable();
    void SessionClosed();
    bool HeaderBytes(const char* data, int count); // false once the request has been ended
    bool HeaderLine(const QByteArray& line);
    void HeaderEnded();
    void BodyBytes(const char* data, qint64 count);
    void Fail(const QString& reason);
    void EndRequest();

    TWSocket FSocket;
    THttpState FState = httpReady;
    THttpUrl FTarget;     // the document's address
    QString FConnectHost; // the host and port connected to (the proxy's when there is one)
    QString FConnectPort;
    QString FRequestPath;
    QString FRedirect; // the location of a redirection, when one was announced
    int FRedirections = 0;
    bool FHeaderStarted = false;
    bool FRestarting = false;
    bool FEndPosted = false;
    bool FGetWaiting = false;
    THttpLineSplitter FLines;
};
