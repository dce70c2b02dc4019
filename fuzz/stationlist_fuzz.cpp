// A station list as the directory sends it: decompressed (zlib, gzip or plain), decoded in
// slices, and made into station records. The same text read while it grows (as it is while it
// inflates on the worker thread) must give the same stations.

#include "directory/customserver.h"
#include "directory/listdecompress.h"
#include "directory/stationlistdecoder.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString Summary(const TStationInfo& s) {
    return s.Address + '|' + s.Port + '|' + s.Name + '|' + s.SongTitle + '|' +
           QString::number(s.NumPlayers);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray text = DecompressList(document, 16 << 20);
    QStringList whole;
    TStationListDecoder decoder(text);
    for (;;) {
        TStationListChunk chunk = decoder.Next(4096);
        for (TStationInfo& station : chunk.Stations) {
            whole << Summary(station);
            TSCServer record(std::move(station));
        }
        if (chunk.Done)
            break;
    }

    const qsizetype piece = size > 0 ? 1 + data[0] % 97 : 1;
    qsizetype shown = qMin(piece, text.size());
    TStationListDecoder growing(text.constData(), shown, shown == text.size());
    QStringList grown;
    for (;;) {
        TStationListChunk chunk = growing.Next(4096);
        for (const TStationInfo& station : chunk.Stations)
            grown << Summary(station);
        if (chunk.Done)
            break;
        if (growing.Waiting()) {
            shown = qMin(shown + piece, text.size());
            growing.Extend(shown, shown == text.size());
        }
    }
    if (grown != whole)
        std::abort();
    return 0;
}
