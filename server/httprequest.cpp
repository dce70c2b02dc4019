/*
 * SplitHead finds the blank line that ends a head and cuts the head into lines, and both parsers
 * read "Name: value" lines through ReadHeaderLines into lower-cased names. HeaderOf returns the
 * first header with a given name. ParseHttpRequest splits the request line into method, target and
 * version, while ParseHttpResponseHead checks a status line and its three-digit code. Each reports
 * FrameSize, the byte count of the head, so the caller knows where the body starts.
 */
#include "httprequest.h"

QByteArray THttpRequest::Path() const {
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

QByteArray THttpRequest::Query() const {
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? QByteArray() : Target.mid(q + 1);
}

namespace {
using THeaderList = QList<QPair<QByteArray, QByteArray>>;

// The first header with the name wins; later duplicates are ignored, and an absent header gives an
// empty array.
QByteArray HeaderOf(const THeaderList& headers, const QByteArray& lowerName) {
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

// A head cut into lines: where it ends (the blank line), or why it cannot.
struct THeadLines {
    enum class TStatus { Incomplete, OK, TooLarge, LineTooLong } Status = TStatus::Incomplete;
    qsizetype End = 0;
    QList<QByteArrayView> Lines; // without line ends; the blank line not included
};

THeadLines SplitHead(QByteArrayView data, qsizetype maxHead) {
    THeadLines h;
    // The head ends at the first empty line (CR LF CR LF, or bare LF LF).
    qsizetype end = -1, pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0)
            break;
        qsizetype lineEnd = nl;
        if (lineEnd > pos && data[lineEnd - 1] == '\r')
            --lineEnd;
        // A blank line at offset 0 does not end the head; it becomes the first line, which the
        // request parser then rejects.
        if (lineEnd == pos && pos > 0) {
            end = nl + 1;
            break;
        }
        pos = nl + 1;
    }
    // With no end found, data of at most maxHead bytes waits for more; with maxHead 8192, 8000
    // bytes wait and 8193 fail.
    if (end < 0 && data.size() <= maxHead)
        return h; // incomplete
    // A head that ends past maxHead also fails: 414 if the first line has no newline within
    // maxHead, otherwise 431.
    if (end < 0 || end > maxHead) {
        const qsizetype firstLine = data.indexOf('\n');
        h.Status = firstLine < 0 || firstLine > maxHead ? THeadLines::TStatus::LineTooLong
                                                        : THeadLines::TStatus::TooLarge;
        return h;
    }
    const QByteArrayView head = data.first(end);
    for (qsizetype p = 0; p < head.size();) {
        const qsizetype nl = head.indexOf('\n', p);
        QByteArrayView line = head.sliced(p, nl - p);
        if (line.endsWith('\r'))
            line.chop(1);
        // An empty line is kept only as the first line; later empty lines are dropped.
        if (!line.isEmpty() || h.Lines.isEmpty())
            h.Lines << line;
        p = nl + 1;
    }
    h.Status = THeadLines::TStatus::OK;
    h.End = end;
    return h;
}

// "Name: value" lines after the first; false on a line without a name.
bool ReadHeaderLines(const QList<QByteArrayView>& lines, THeaderList& headers) {
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, fails the whole head.
        if (colon <= 0)
            return false;
        headers.append({line.first(colon).trimmed().toByteArray().toLower(),
                        line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return true;
}
} // namespace

QByteArray THttpRequest::Header(const QByteArray& lowerName) const {
    return HeaderOf(Headers, lowerName);
}

THttpParseResult ParseHttpRequest(QByteArrayView data, qsizetype maxHead) {
    THttpParseResult r;
    const auto bad = [&r](int code) {
        r.Status = THttpParseResult::TStatus::Bad;
        r.ErrorCode = code;
        return r;
    };
    const THeadLines head = SplitHead(data, maxHead);
    switch (head.Status) {
    case THeadLines::TStatus::Incomplete:
        return r;
    case THeadLines::TStatus::LineTooLong:
        return bad(414);
    case THeadLines::TStatus::TooLarge:
        return bad(431);
    case THeadLines::TStatus::OK:
        break;
    }
    const QList<QByteArrayView>& lines = head.Lines;
    // Request line: method, target (which may hold blanks as some clients send them), version.
    const QByteArrayView requestLine = lines.value(0);
    // Splitting at the first and last blank lets the target hold blanks: "GET /a b HTTP/1.0" gives
    // the target "/a b", and "GET /" has a single blank and is a 400.
    const qsizetype firstBlank = requestLine.indexOf(' ');
    const qsizetype lastBlank = requestLine.lastIndexOf(' ');
    if (firstBlank <= 0 || lastBlank <= firstBlank)
        return bad(400);
    r.Request.Method = requestLine.first(firstBlank).toByteArray();
    r.Request.Target = requestLine.sliced(firstBlank + 1, lastBlank - firstBlank - 1).toByteArray();
    r.Request.Version = requestLine.sliced(lastBlank + 1).toByteArray();
    if (!r.Request.Version.startsWith("HTTP/") || r.Request.Target.isEmpty())
        return bad(400);
    // The method must be upper-case ASCII letters only.
    for (char c : r.Request.Method)
        if (c < 'A' || c > 'Z')
            return bad(400);
    if (!ReadHeaderLines(lines, r.Request.Headers))
        return bad(400);
    r.Status = THttpParseResult::TStatus::OK;
    r.FrameSize = head.End;
    return r;
}

QByteArray THttpResponseHead::Header(const QByteArray& lowerName) const {
    return HeaderOf(Headers, lowerName);
}

THttpResponseParse ParseHttpResponseHead(QByteArrayView data, qsizetype maxHead) {
    THttpResponseParse r;
    const THeadLines head = SplitHead(data, maxHead);
    if (head.Status == THeadLines::TStatus::Incomplete)
        return r;
    // From here on every failure is Bad, too-large heads included, since a response parse carries
    // no error code.
    r.Status = THttpResponseParse::TStatus::Bad;
    if (head.Status != THeadLines::TStatus::OK)
        return r;
    // "HTTP/1.1 200 OK" or "ICY 200 OK": a protocol, a blank and a three-digit code.
    const QByteArrayView status = head.Lines.value(0);
    const qsizetype blank = status.indexOf(' ');
    if (blank <= 0 || !(status.startsWith("HTTP/") || status.first(blank) == "ICY"))
        return r;
    // The code is the first three bytes after the blank: "ICY 200 OK" gives 200, and "HTTP/1.1 20"
    // gives only two bytes and is Bad.
    const QByteArrayView code =
        status.sliced(blank + 1).first(qMin<qsizetype>(3, status.size() - blank - 1));
    if (code.size() != 3)
        return r;
    for (char c : code)
        if (c < '0' || c > '9')
            return r;
    if (!ReadHeaderLines(head.Lines, r.Head.Headers))
        return r;
    r.Head.Code = code.toInt();
    r.Status = THttpResponseParse::TStatus::OK;
    r.FrameSize = head.End;
    return r;
}
