#include "httprequest.h"

QByteArray THttpRequest::Header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : Headers)
        if (name == lowerName)
            return value;
    return {};
}

QByteArray THttpRequest::Path() const {
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

QByteArray THttpRequest::Query() const {
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? QByteArray() : Target.mid(q + 1);
}

THttpParseResult ParseHttpRequest(QByteArrayView data, qsizetype maxHead) {
    THttpParseResult r;
    const auto bad = [&r](int code) {
        r.Status = THttpParseResult::TStatus::Bad;
        r.ErrorCode = code;
        return r;
    };
    // The head ends at the first empty line (CR LF CR LF, or bare LF LF).
    qsizetype end = -1, pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0)
            break;
        qsizetype lineEnd = nl;
        if (lineEnd > pos && data[lineEnd - 1] == '\r')
            --lineEnd;
        if (lineEnd == pos && pos > 0) {
            end = nl + 1;
            break;
        }
        pos = nl + 1;
    }
    if (end < 0) {
        if (data.size() > maxHead) {
            const qsizetype firstLine = data.indexOf('\n');
            return bad(firstLine < 0 || firstLine > maxHead ? 414 : 431);
        }
        return r; // incomplete
    }
    if (end > maxHead) {
        const qsizetype firstLine = data.indexOf('\n');
        return bad(firstLine > maxHead ? 414 : 431);
    }

    const QByteArrayView head = data.first(end);
    QList<QByteArrayView> lines;
    for (qsizetype p = 0; p < head.size();) {
        qsizetype nl = head.indexOf('\n', p);
        QByteArrayView line = head.sliced(p, nl - p);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
        p = nl + 1;
    }
    // Request line: method, target (which may hold blanks as some clients send them), version.
    const QByteArrayView requestLine = lines.value(0);
    const qsizetype firstBlank = requestLine.indexOf(' ');
    const qsizetype lastBlank = requestLine.lastIndexOf(' ');
    if (firstBlank <= 0 || lastBlank <= firstBlank)
        return bad(400);
    r.Request.Method = requestLine.first(firstBlank).toByteArray();
    r.Request.Target = requestLine.sliced(firstBlank + 1, lastBlank - firstBlank - 1).toByteArray();
    r.Request.Version = requestLine.sliced(lastBlank + 1).toByteArray();
    if (!r.Request.Version.startsWith("HTTP/") || r.Request.Target.isEmpty())
        return bad(400);
    for (char c : r.Request.Method)
        if (c < 'A' || c > 'Z')
            return bad(400);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return bad(400);
        r.Request.Headers.append({line.first(colon).trimmed().toByteArray().toLower(),
                                  line.sliced(colon + 1).trimmed().toByteArray()});
    }
    r.Status = THttpParseResult::TStatus::OK;
    r.FrameSize = end;
    return r;
}
