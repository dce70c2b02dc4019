// A station list as the directory sends it: decompressed (zlib, gzip or plain), decoded in
// slices, and made into station records.

#include "directory/customserver.h"
#include "directory/listdecompress.h"
#include "directory/stationlistdecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    TStationListDecoder decoder(DecompressList(document, 16 << 20));
    for (;;) {
        TStationListChunk chunk = decoder.Next(4096);
        for (TStationInfo& station : chunk.Stations)
            TSCServer record(std::move(station));
        if (chunk.Done)
            break;
    }
    return 0;
}
