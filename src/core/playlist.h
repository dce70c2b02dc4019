#pragma once
// Playlist files of stations: .pls, extended .m3u, .xspf and radio-browser JSON exports, read
// into entries (a stream address, a title and what else the format tells) with a line for each
// entry left out and why; and the first three written. Only http(s) addresses are entries: a
// local file, a relative path or another scheme is never played.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TPlaylistEntry {
    QString Url, Title;
    // From radio-browser exports.
    QString Genre, HomeURL, Codec;
    int Bitrate = 0;
    bool operator==(const TPlaylistEntry&) const = default;
};

struct TPlaylistRead {
    std::vector<TPlaylistEntry> Entries;
    QStringList Problems; // one line per entry left out, or why nothing could be read
    bool Readable = true; // false when the file is not a playlist at all
};

enum class TPlaylistFormat { Pls, M3u, Xspf, RadioBrowserJson };

// The format by file name (".pls", ".m3u", ".m3u8", ".xspf", ".json"), else by the first
// bytes; none when neither tells.
std::optional<TPlaylistFormat> PlaylistFormatOf(const QString& fileName, const QByteArray& data);

inline constexpr qsizetype MaxPlaylistBytes = 4 * 1024 * 1024;
inline constexpr int MaxPlaylistEntries = 10000;

// Files larger than MaxPlaylistBytes or holding NUL bytes are not read; text that is not UTF-8
// is read as Windows-1252 (and said so); past MaxPlaylistEntries the rest is left out.
TPlaylistRead ReadPlaylist(const QByteArray& data, TPlaylistFormat format);

// Why an address is not a playable stream ("" when it is: one of `schemes` with a host).
QString StreamAddressProblem(const QString& address,
                             const QStringList& schemes = {"http", "https"});

// A playlist of the entries (radio-browser JSON is not written).
QByteArray WritePlaylist(const std::vector<TPlaylistEntry>& entries, TPlaylistFormat format);
