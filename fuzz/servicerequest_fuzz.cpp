// A request to the service: the head parsed under its size limits, and the directory query
// of its target read as the service reads it.

#include "directoryanswer.h"
#include "httprequest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ParseHttpRequest(bytes, 256); // a small limit: the too-large paths
    const THttpParseResult r = ParseHttpRequest(bytes);
    if (r.Status == THttpParseResult::TStatus::OK) {
        const QByteArray& target = r.Request.Target;
        const qsizetype question = target.indexOf('?');
        QString error;
        (void)ParseDirectoryQuery(
            question < 0 ? QByteArrayView() : QByteArrayView(target).sliced(question + 1), &error);
    }
    return 0;
}
