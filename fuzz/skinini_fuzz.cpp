// skin.ini text: colours, tags and both version rules.

#include "skins/skinini.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The input is read as skin.ini text, and every reader below works on that same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const TSkinIni ini(text);
    TColours colours;
    ini.ReadColours(colours);
    // Each of the nine colours must fit in 24 bits (0xFFFFFF). A larger value has bits beyond red,
    // green and blue.
    for (uint32_t c : {colours.primarycolor, colours.secondarycolor, colours.primaryfontcolor,
                       colours.secondaryfontcolor, colours.highlightcolor, colours.tertiarycolor,
                       colours.tertiaryfontcolor, colours.altlinecolor, colours.altlinefontcolor})
        if (c > 0xFFFFFF)
            __builtin_trap(); // not a colour
    const TSkinTags tags = ini.Tags();
    // Offsets are widened to qint64 before qAbs, so the most negative int cannot overflow. Panel
    // offsets are held to 30 and left offsets to MaxLeftOffset.
    if (qAbs(qint64(tags.PanelDX)) > 30 || qAbs(qint64(tags.PanelDY)) > 30 ||
        qAbs(qint64(tags.leftDX)) > TSkinIni::MaxLeftOffset ||
        qAbs(qint64(tags.leftDY)) > TSkinIni::MaxLeftOffset)
        __builtin_trap(); // an offset that moves controls off the window
    (void)ini.FolderVersion();
    (void)ZipSkinVersion(text);
    return 0;
}
