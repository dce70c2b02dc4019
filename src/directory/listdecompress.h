#pragma once
// Decompression of a received station list: zlib data, gzip data (its header skipped), or
// plain text (no NUL byte) used as it is. Output is capped so a hostile list cannot exhaust
// memory; whatever inflated before an error or the cap is used.

#include <QByteArray>

// 256 MiB of list text: about a million stations.
constexpr qsizetype MaxInflatedListSize = qsizetype(256) << 20;

// Returns the document to parse: the inflated text cut at its first NUL, or `document`
// unchanged when it is plain, too short, or nothing could be inflated.
QByteArray DecompressList(const QByteArray& document, qsizetype maxOutput = MaxInflatedListSize);
