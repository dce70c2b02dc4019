#pragma once
// The updater's values: the offer as the message of the day pushed it (version, description,
// size, direct address, the file's SHA-256, and the mirrors), mirror addresses split into
// their parts, the progress text, and the check of a downloaded file. Pure.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// One mirror address in its parts.
struct TDLInfo {
    QString Address, Protocol, Host, Port, Path, User, Password;
};
TDLInfo ParseMirrorAddress(const QString& address);

struct TMirror {
    TDLInfo Location;
    QString Description;
};

struct TUpdateOffer {
    QString Version, Description, Size, DirectURL;
    QString Sha256;    // "updatesha256": lower-case hex; a download is kept only when it matches
    QString Signature; // "updatesig": the service's signature of version, file and digest
    std::vector<TMirror> Mirrors;
};

// The file a mirror serves: the last part of its path, as the address writes it (what an
// offer's signature names).
QString MirrorFileName(const TDLInfo& mirror);

// Whether an offer may be downloaded: signed by a key the program trusts (for the first
// mirror's file name; every mirror must serve that file), with a digest to check the file
// against. `Problem` says why not, in words for the user.
struct TOfferTrust {
    bool Trusted = false;
    QString SignedFile; // the file name the signature covers
    QString Problem;
};
TOfferTrust CheckOfferTrust(const TUpdateOffer& offer, const QStringList& trustedKeys);

// Reads the offer through `read` (a value name to its text, "" when missing): "dl1", "dl2", ...
// up to the first empty one or "dlcount" entries.
TUpdateOffer ReadUpdateOffer(const std::function<QString(const QString& name)>& read);

// The bar's percentage: RoundTenths of received * 100 / expected, 0 when the size is unknown.
int DownloadPercent(int64_t received, int64_t expected);
// "500000 of 1500000 (50.00 k/s) 0:20 left", or "500000 of Unknown" without a size.
QString DownloadProgressText(int64_t received, int64_t expected, int64_t elapsedMs);

// The file name of a mirror's path, safe to create in a folder: no folder parts, no "." or
// "..", no control characters; "sonavire-update" when nothing usable is left.
QString DownloadFileName(const QString& path);

// Whether a file's SHA-256 is `expectedHex` (hex, either case); false when it cannot be read.
bool FileHasSha256(const QString& file, const QString& expectedHex);
