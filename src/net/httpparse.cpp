/*
 * Builds and splits the text of HTTP/1.0 GET exchanges: redirection targets and a download's file
 * name from addresses, the request header block, and received header bytes cut into bounded lines.
 */
#include "httpparse.h"

#include <QRegularExpression>

QString ResolveLocation(const QString& current, const QString& location) {
    const QString loc = location.trimmed();
    // Absolute when it starts with a scheme: "://" further on (in a query, say) does not count.
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
    if (scheme.match(loc).hasMatch())
        return loc;
    const THttpUrl cur = ParseHttpUrl(current);
    // A current address without a scheme is taken as http; the port is kept only when the address
    // had one.
    const QString origin = (cur.Scheme.isEmpty() ? QString("http") : cur.Scheme) + "://" +
                           cur.Host + (cur.Port.isEmpty() ? QString() : ":" + cur.Port);
    if (loc.startsWith('/'))
        return origin + loc;
    // Relative to the folder of the current path.
    QString path =
        cur.Path.left(cur.Path.indexOf('?') >= 0 ? cur.Path.indexOf('?') : cur.Path.size());
    path = path.left(path.lastIndexOf('/') + 1);
    if (path.isEmpty())
        path = "/";
    return origin + path + loc;
}

QString DocumentNameOf(const QString& url, const QString& contentType) {
    QString path = ParseHttpUrl(url).Path;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path = path.left(query);
    while (path.endsWith('/'))
        path.chop(1);
    QString name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty())
        return "document.htm";
    // E.g. ".../setup.exe" answered as "text/html" gets the name "setup.htm".
    if (name.endsWith(".exe", Qt::CaseInsensitive) && contentType == "text/html")
        name = name.left(name.size() - 4) + ".htm";
    return name;
}

QByteArray BuildHttpRequest(const THttpRequestHeaders& h) {
    QByteArray r = "GET " + h.Path.toLatin1() + " HTTP/1.0\r\n";
    if (!h.Reference.isEmpty())
        r += "Referer: " + h.Reference.toLatin1() + "\r\n";
    if (!h.Agent.isEmpty())
        r += "User-Agent: " + h.Agent.toLatin1() + "\r\n";
    r += "Host: " + h.Host.toLatin1() + "\r\n";
    if (h.NoCache)
        r += "Pragma: no-cache\r\n";
    if (!h.User.isEmpty())
        r += "Authorization: Basic " + (h.User + ":" + h.Password).toLatin1().toBase64() + "\r\n";
    if (h.SendProxyAuth)
        r += "Proxy-Authorization: Basic " +
             (h.ProxyUsername + ":" + h.ProxyPassword).toLatin1().toBase64() + "\r\n";
    // Extra lines lose CR and LF so each one stays a single header line; the empty line after them
    // ends the header.
    for (QString line : h.Extra)
        r += line.remove('\r').remove('\n').toLatin1() + "\r\n";
    r += "\r\n";
    return r;
}

THttpLineSplitter::TResult THttpLineSplitter::Next(QByteArray& line) {
    const qsizetype nl = FBuffer.indexOf('\n');
    if (nl < 0)
        return FBuffer.size() > MaxLineLength ? TResult::TooLong : TResult::NeedMore;
    // A line of MaxLineLength bytes plus its CR is still accepted. On TooLong or HeaderTooLarge
    // nothing is taken from the buffer.
    if (nl > MaxLineLength + 1)
        return TResult::TooLong;
    // FTaken counts each taken line with its LF, so the whole header stays within MaxHeaderSize
    // however short its lines are.
    if (FTaken + nl + 1 > MaxHeaderSize)
        return TResult::HeaderTooLarge;
    FTaken += nl + 1;
    line = FBuffer.left(nl);
    if (line.endsWith('\r'))
        line.chop(1);
    FBuffer.remove(0, nl + 1);
    return TResult::Line;
}

QByteArray THttpLineSplitter::TakeRest() {
    QByteArray rest;
    rest.swap(FBuffer);
    return rest;
}
