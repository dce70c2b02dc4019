#pragma once
// The byte-level pieces of the HTTP client: address splitting, the request text, the
// document name, and the header line splitter with its length limit.

#include "core/httpurl.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The address a redirection leads to, from the current one.
QString ResolveLocation(const QString& current, const QString& location);
// Last path segment without query or trailing "/"; "document.htm" for an empty path.
QString DocumentNameOf(const QString& url, const QString& contentType = {});

struct THttpRequestHeaders {
    QString Path; // request path: the URL's path, or the whole URL through a proxy
    QString Host; // the URL's host, without port
    QString Reference, Agent;
    bool NoCache = false;
    QString User, Password; // from the URL
    QString ProxyUsername, ProxyPassword;
    bool SendProxyAuth = false;
    QStringList Extra; // further "Name: value" lines (CR and LF in them are dropped)
};
QByteArray BuildHttpRequest(const THttpRequestHeaders& h);

// Splits received header bytes into lines at LF (a CR before it is dropped). Both one line
// and the whole header are bounded, so a peer streaming short lines cannot grow memory.
class THttpLineSplitter {
public:
    static constexpr qsizetype MaxLineLength = 8192;
    static constexpr qsizetype MaxHeaderSize = 64 * 1024;
    enum class TResult { Line, NeedMore, TooLong, HeaderTooLarge };

    void Feed(QByteArrayView data) { FBuffer.append(data.data(), data.size()); }
    // Takes the next complete line.
    TResult Next(QByteArray& line);
    // Bytes not yet taken as lines (the start of the body once the header has ended).
    QByteArray TakeRest();
    const QByteArray& Buffered() const { return FBuffer; }
    void Clear() {
        FBuffer.clear();
        FTaken = 0;
    }

private:
    QByteArray FBuffer;
    qsizetype FTaken = 0; // header bytes already taken as lines
};
