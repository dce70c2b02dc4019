/*
 * An asynchronous HTTP GET client on TWSocket. GetAsync resets the result, resolves the target
 * directly or through the proxy, connects and sends the request; received bytes go through the
 * header-line splitter, then to the body sinks. Socket events drive the state machine, and each
 * handler first checks that the state is the one it expects, because a state-change or header
 * handler may abort in between. A redirection closes the socket, and the session-closed event
 * restarts from the lookup. Each request ends through EndRequest, which posts the return to Ready;
 * GetAsyncWhenReady holds one request until then.
 */
#include "HttpProt.h"

#include "socketerrors.h"

#include <QMetaObject>

THttpCli::THttpCli(QObject* parent) : QObject(parent), FSocket(this) {
    FSocket.OnDnsLookupDone = [this](TWSocket*, int error) { LookupDone(error); };
    FSocket.OnSessionConnected = [this](TWSocket*, int error) { SessionConnected(error); };
    FSocket.OnDataAvailable = [this](TWSocket*, int) { DataAvailable(); };
    FSocket.OnSessionClosed = [this](TWSocket*, int) { SessionClosed(); };
}

// FSocket is destroyed after this body runs; with these handlers cleared, its close or data events
// reach no method of this object.
THttpCli::~THttpCli() {
    FSocket.OnSessionClosed = nullptr;
    FSocket.OnDataAvailable = nullptr;
}

void THttpCli::SetState(THttpState state) {
    FState = state;
    if (OnStateChange)
        OnStateChange(this);
}

void THttpCli::GetAsync() {
    // While an end is posted, the queued step would still set Ready over a new request, so that
    // counts as busy too.
    if (FState != httpReady || FEndPosted)
        throw EHttpException("HTTP component is busy");
    ResetResult();
    Location = URL;
    FRedirect.clear();
    FRedirections = 0;
    SetState(httpNotConnected);
    PrepareTarget();
    StartLookup();
}

void THttpCli::GetAsyncWhenReady() {
    if (FState == httpReady && !FEndPosted) {
        GetAsync();
        return;
    }
    // Only one request waits; repeated calls just keep the flag set.
    FGetWaiting = true;
}

void THttpCli::ResetResult() {
    HeaderLines.clear();
    LastLine.clear();
    StatusCode = 0;
    ReasonText.clear();
    ReceivedCount = 0;
    Truncated = false;
    // -1: no Content-Length given.
    ContentLength = -1;
    ContentType.clear();
}

void THttpCli::PrepareTarget() {
    FTarget = ParseHttpUrl(Location);
    if (FTarget.Scheme.isEmpty())
        FTarget.Scheme = "http";
    DocumentName = DocumentNameOf(Location);
    if (Proxy.isEmpty()) {
        FConnectHost = FTarget.Host;
        FConnectPort = FTarget.Port.isEmpty() ? QStringLiteral("80") : FTarget.Port;
        FRequestPath = FTarget.Path.isEmpty() ? QStringLiteral("/") : FTarget.Path;
        return;
    }
    FRequestPath = FTarget.Scheme + "://" + FTarget.Host +
                   (FTarget.Port.isEmpty() ? QString() : ":" + FTarget.Port) +
                   (FTarget.Path.isEmpty() ? QStringLiteral("/") : FTarget.Path);
    const THttpUrl proxy = ParseHttpUrl(Proxy);
    FConnectHost = proxy.Host;
    FConnectPort = proxy.Port.isEmpty() ? ProxyPort : proxy.Port;
}

void THttpCli::StartLookup() {
    FHeaderStarted = false;
    FLines.Clear();
    SetState(httpDnsLookup);
    if (FState == httpDnsLookup) // a state-change handler may have aborted
        FSocket.DnsLookup(FConnectHost);
}

void THttpCli::LookupDone(int error) {
    if (FState != httpDnsLookup)
        return;
    if (error != 0) {
        // No session exists yet, so the request is ended here and not by a close event.
        Fail("can't resolve hostname to IP address");
        EndRequest();
        return;
    }
    try {
        FSocket.SetAddr(FSocket.DnsResult());
        FSocket.SetPort(FConnectPort);
        FSocket.SetProto("tcp");
        SetState(httpConnecting);
        if (FState == httpConnecting)
            FSocket.Connect();
    } catch (const ESocketException& e) {
        const int code = FSocket.LastError();
        Fail("can't connect: " + e.Message() + " (Error #" + QString::number(code) + ")");
        EndRequest();
    }
}

void THttpCli::SessionConnected(int error) {
    if (FState != httpConnecting)
        return;
    if (error != 0) {
        // A SOCKS failure carries its own text; the socket closes right after this event.
        const QString text = error >= 20000
                                 ? TSocksNegotiation::ErrorText(error, FSocket.SocksLevel() == "5")
                                 : WSocketErrorDesc(error);
        Fail(text + " (Error #" + QString::number(error) + ")");
        // No EndRequest here: SessionClosed ends the request when the socket closes.
        return;
    }
    SetState(httpConnected);
    SetState(httpWaitingHeader);
    THttpRequestHeaders h;
    h.Path = FRequestPath;
    h.Host = FTarget.Host;
    h.Reference = Reference;
    h.Agent = Agent;
    h.NoCache = NoCache;
    h.User = FTarget.User;
    h.Password = FTarget.Password;
    // Proxy credentials are sent only with a proxy and a user name.
    h.SendProxyAuth = !Proxy.isEmpty() && !ProxyUsername.isEmpty();
    h.ProxyUsername = ProxyUsername;
    h.ProxyPassword = ProxyPassword;
    h.Extra = ExtraHeaders;
    FSocket.SendStr(BuildHttpRequest(h));
}

void THttpCli::DataAvailable() {
    char buffer[ReceiveBufferSize];
    // Reads until the socket is empty or a handler moves the state out of header or body
    // reception.
    while (FState == httpWaitingHeader || FState == httpWaitingBody) {
        const int n = FSocket.Receive(buffer, sizeof buffer);
        if (n <= 0)
            return;
        if (FState == httpWaitingHeader) {
            if (!HeaderBytes(buffer, n))
                return;
        } else {
            BodyBytes(buffer, n);
        }
    }
    // Data after an abort or a redirection is not wanted.
    FSocket.ReceiveStr();
}

bool THttpCli::HeaderBytes(const char* data, int count) {
    FLines.Feed(QByteArrayView(data, count));
    // Looks once, case-insensitively, for a reply that starts with "<HTML>" and has no status
    // line.
    if (!FHeaderStarted && FLines.Buffered().size() >= 6) {
        FHeaderStarted = true;
        if (FLines.Buffered().left(6).toUpper() == "<HTML>") {
            // No header at all: everything is the document.
            ContentType = "text/html";
            DocumentName = DocumentNameOf(Location, ContentType);
            SetState(httpWaitingBody);
            const QByteArray body = FLines.TakeRest();
            BodyBytes(body.constData(), body.size());
            // False when a body handler changed the state, which stops DataAvailable's loop.
            return FState == httpWaitingBody;
        }
    }
    QByteArray line;
    for (;;) {
        switch (FLines.Next(line)) {
        case THttpLineSplitter::TResult::NeedMore:
            return true;
        case THttpLineSplitter::TResult::TooLong:
            Fail("HTTP line too long");
            FSocket.Abort();
            return false;
        case THttpLineSplitter::TResult::HeaderTooLarge:
            Fail(QString("HTTP header too large (more than %1 KB)")
                     .arg(THttpLineSplitter::MaxHeaderSize / 1024));
            FSocket.Abort();
            return false;
        case THttpLineSplitter::TResult::Line:
            FHeaderStarted = true;
            if (!HeaderLine(line))
                return false;
            break;
        }
    }
}

bool THttpCli::HeaderLine(const QByteArray& raw) {
    // An empty line ends the header.
    if (raw.isEmpty()) {
        HeaderEnded();
        return false; // the rest (if any) was handled by HeaderEnded
    }
    const QString line = QString::fromLatin1(raw);
    HeaderLines << line;
    LastLine = line;
    if (line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1")) {
        bool ok = false;
        // The code and reason come from fixed columns: "HTTP/1.1 200 OK" gives 200 and "OK"; a
        // non-number gives 0.
        const int code = line.mid(9, 3).toInt(&ok);
        StatusCode = ok ? code : 0;
        ReasonText = line.mid(13);
    } else if (const qsizetype colon = line.indexOf(':'); colon >= 0) {
        // Names are lowercased so that matching ignores case; leading spaces and tabs are skipped
        // in the value.
        const QString name = line.left(colon).toLower();
        qsizetype v = colon + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
            ++v;
        const QString value = line.mid(v);
        if (name == "location") {
            FRedirect = value;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.trimmed().toLongLong(&ok);
            // An unreadable length leaves the earlier value, -1 unless set before.
            if (ok)
                ContentLength = length;
        } else if (name == "content-type") {
            ContentType = value.toLower();
        }
    }
    const THttpState before = FState;
    if (OnHeaderData)
        OnHeaderData(this);
    // False when OnHeaderData changed the state, for example by aborting, so no further line is
    // read.
    return FState == before;
}

void THttpCli::HeaderEnded() {
    if (!FRedirect.isEmpty()) {
        if (OnHeaderEnd)
            OnHeaderEnd(this);
        if (FState != httpWaitingHeader)
            return;
        // With MaxRedirections at N, the (N+1)th Location fails.
        if (++FRedirections > MaxRedirections) {
            Fail(QString("Too many redirections (more than %1)").arg(MaxRedirections));
            FSocket.Abort();
            return;
        }
        Location = ResolveLocation(Location, FRedirect);
        FRedirect.clear();
        // The redirecting response's header lines and status are dropped.
        ResetResult();
        PrepareTarget();
        // Makes SessionClosed start the next lookup instead of ending the request.
        FRestarting = true;
        FSocket.Close(); // the session-closed event starts the next request
        return;
    }
    DocumentName = DocumentNameOf(Location, ContentType);
    SetState(httpWaitingBody);
    if (OnHeaderEnd)
        OnHeaderEnd(this);
    if (FState != httpWaitingBody)
        return;
    // Bytes that came after the blank line in the same read are the start of the body.
    const QByteArray rest = FLines.TakeRest();
    if (!rest.isEmpty())
        BodyBytes(rest.constData(), rest.size());
}

void THttpCli::BodyBytes(const char* data, qint64 count) {
    // Once truncated, later bytes are dropped.
    if (count <= 0 || Truncated)
        return;
    // MaxBodyBytes at 0 or below means no limit. With a limit of 100, 90 bytes received and 30
    // arriving, 10 are delivered and Truncated is set.
    const bool overflow = MaxBodyBytes > 0 && ReceivedCount + count > MaxBodyBytes;
    if (overflow) {
        Truncated = true;
        count = MaxBodyBytes - ReceivedCount;
    }
    // Fires once, before the first body bytes.
    if (ReceivedCount == 0 && OnDocBegin)
        OnDocBegin(this);
    ReceivedCount += count;
    if (OnDocData)
        OnDocData(this, data, int(count));
    if (ReceiveStream)
        ReceiveStream->write(data, count);
    if (overflow && FState == httpWaitingBody)
        FSocket.Abort(); // its session-closed event ends the document
}

void THttpCli::Fail(const QString& reason) {
    // Every failure reads as status 404; only ReasonText tells the causes apart.
    StatusCode = 404;
    ReasonText = reason;
}

void THttpCli::SessionClosed() {
    if (FRestarting) {
        FRestarting = false;
        StartLookup();
        return;
    }
    // The request already ended or an end is pending: a second end is not started.
    if (FState == httpReady || FEndPosted)
        return;
    EndRequest();
}

void THttpCli::EndRequest() {
    if (FEndPosted)
        return;
    FEndPosted = true;
    // OnDocEnd fires only when some body bytes arrived.
    if (ReceivedCount > 0 && OnDocEnd)
        OnDocEnd(this);
    // Ready is announced after the event in progress has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // FState is set without an announcement, so GetAsync's busy check passes.
            FEndPosted = false;
            FState = httpReady;
            if (FGetWaiting) {
                // The waiting request follows at once; Ready in between would read as its end.
                FGetWaiting = false;
                GetAsync();
                return;
            }
            SetState(httpReady);
        },
        Qt::QueuedConnection);
}

void THttpCli::Abort() {
    FGetWaiting = false;
    // With no request running, only a socket still open is closed.
    if (FState == httpReady || FEndPosted) {
        if (FSocket.State() != wsClosed)
            FSocket.Abort();
        return;
    }
    const THttpState was = FState;
    // Cleared so that the close does not start a redirected lookup.
    FRestarting = false;
    SetState(httpAborting);
    Fail("Connection aborted on request");
    // No session to close: the lookup is cancelled and the request ends at once.
    if (was == httpDnsLookup || was == httpNotConnected || FSocket.State() == wsClosed) {
        FSocket.CancelDnsLookup();
        EndRequest();
        return;
    }
    FSocket.Abort(); // its session-closed event ends the request
}
