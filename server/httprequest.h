#pragma once
// Parser of an HTTP request head over bytes: says whether the head is complete, bad or too
// large, and how many bytes it took. Sizes are capped; nothing is read past the data given.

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
