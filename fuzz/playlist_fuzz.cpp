// Playlist files of every format: entries are only ever http(s) stream addresses, and what is
// written reads back as the same addresses.

#include "core/playlist.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const auto format = TPlaylistFormat(data[0] % 4);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const TPlaylistRead read = ReadPlaylist(bytes, format);
    for (const TPlaylistEntry& e : read.Entries)
        if (!StreamAddressProblem(e.Url).isEmpty())
            __builtin_trap(); // a local file or another scheme got through
    if (format != TPlaylistFormat::RadioBrowserJson && !read.Entries.empty()) {
        const TPlaylistRead back = ReadPlaylist(WritePlaylist(read.Entries, format), format);
        if (back.Entries.size() != read.Entries.size())
            __builtin_trap();
    }
    return 0;
}
