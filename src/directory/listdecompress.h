#pragma once
// Decompression of a received station list: zlib data, gzip data (its header skipped), or
// plain text (no NUL byte) used as it is. Output is capped so a hostile list cannot exhaust
// memory; whatever inflated before an error or the cap is used. The work can be done in
// slices so that a large list does not hold the event loop.

#include <QByteArray>
#include <memory>

// 256 MiB of list text: about a million stations.
constexpr qsizetype MaxInflatedListSize = qsizetype(256) << 20;

class TListDecompressor {
public:
    explicit TListDecompressor(QByteArray document, qsizetype maxOutput = MaxInflatedListSize);
    ~TListDecompressor();
    TListDecompressor(const TListDecompressor&) = delete;
    TListDecompressor& operator=(const TListDecompressor&) = delete;

    // Inflates for about `budgetMs` milliseconds; true once finished.
    bool Step(int budgetMs);
    // The document to parse: the inflated text cut at its first NUL, or the document unchanged
    // when it is plain, too short, or nothing could be inflated.
    QByteArray TakeResult();

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// All at once.
QByteArray DecompressList(const QByteArray& document, qsizetype maxOutput = MaxInflatedListSize);
