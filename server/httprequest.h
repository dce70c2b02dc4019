#pragma once
// Parsers of HTTP heads over bytes (a request the service receives, an answer a station sends
// it): each says whether the head is complete, bad or too large, and how many bytes it took.
// Sizes are capped; nothing is read past the data given.

#include <QByteArray>
#include <QList>
#include <QPair>

struct THttpRequest {
    QByteArray Method, Target, Version;
    QList<QPair<QByteArray, QByteArray>> Headers; // names in lower case

    QByteArray Header(const QByteArray& lowerName) const;
    QByteArray Path() const;  // the target up to "?"
    QByteArray Query() const; // after "?", or empty
};

struct THttpParseResult {
    enum class TStatus { Incomplete, OK, Bad } Status = TStatus::Incomplete;
    qsizetype FrameSize = 0; // bytes of the head, blank line included (OK only)
    int ErrorCode = 0;       // the HTTP status to answer with when Bad
    THttpRequest Request;
};

constexpr qsizetype MaxRequestHead = 8192;

THttpParseResult ParseHttpRequest(QByteArrayView data, qsizetype maxHead = MaxRequestHead);

// The head of an answer: "HTTP/1.x NNN ..." or a SHOUTcast "ICY NNN ...".
struct THttpResponseHead {
    int Code = 0;
    QList<QPair<QByteArray, QByteArray>> Headers; // names in lower case
    QByteArray Header(const QByteArray& lowerName) const;
};

struct THttpResponseParse {
    enum class TStatus { Incomplete, OK, Bad } Status = TStatus::Incomplete;
    qsizetype FrameSize = 0; // bytes of the head, blank line included (OK only)
    THttpResponseHead Head;
};

THttpResponseParse ParseHttpResponseHead(QByteArrayView data, qsizetype maxHead);
