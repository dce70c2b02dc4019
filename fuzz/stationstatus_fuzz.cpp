// What a station's server answers the service's watcher: answer heads, the status pages of
// Icecast and SHOUTcast, and an ICY stream read in socket-sized pieces up to its first
// metadata block.

#include "fuzzinput.h"
#include "httprequest.h"
#include "stationstatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const uint8_t which = input.Byte();
    const QByteArrayView rest = input.Rest();
    switch (which % 5) {
    case 0:
        (void)ParseHttpResponseHead(rest, 256);
        (void)ParseHttpResponseHead(rest, TIcyMetaReader::MaxHead);
        break;
    case 1:
        (void)ParseIcecastStatus(rest, which & 0x80 ? QStringLiteral("/stream") : QString());
        break;
    case 2:
        (void)ParseShoutcastStats(rest, 1800000000);
        break;
    case 3:
        (void)ParseShoutcast7(rest);
        break;
    case 4: {
        TIcyMetaReader reader;
        for (QByteArrayView chunk = input.Chunk(); !chunk.isEmpty(); chunk = input.Chunk())
            if (reader.Feed(chunk) != TIcyMetaReader::TStatus::NeedMore)
                break;
        (void)StreamTitleOf(rest);
        break;
    }
    }
    return 0;
}
