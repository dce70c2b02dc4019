// A "sonavire:" link from a web page or another program, and a line typed in the console.

#include "core/launchlink.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (IsLaunchMacro(text)) {
        const TLaunchCommand command = ParseLaunchCommand(text, [](const QString&) {});
        if (command.Station)
            (void)StationWebAddress(*command.Station);
    }
    (void)ParseConsoleCommand(text.split(' ', Qt::SkipEmptyParts));
    return 0;
}
