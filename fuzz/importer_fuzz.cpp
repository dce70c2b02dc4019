// One importer of the service over any file: built once per format (FUZZ_FORMAT).

#include "importers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
#if FUZZ_FORMAT == 0
    (void)ImportYpXml(file);
#elif FUZZ_FORMAT == 1
    (void)ImportRadioBrowserJson(file);
#elif FUZZ_FORMAT == 2
    (void)ImportPlaylist(file, true, "Rock");
#else
    (void)ImportPlaylist(file, false, "Rock");
#endif
    return 0;
}
