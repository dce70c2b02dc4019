#pragma once
// A skin package: a folder or a zip file in a skins folder. Its files are read into memory by
// name (zip members are never unpacked); its bitmaps and region images are loaded from them.

#include "regionmask.h"
#include "skinini.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct zip;

// No skin file is larger than this; a zip member that inflates past it is not read.
inline constexpr qint64 MaxSkinFileSize = 32 * 1024 * 1024;
inline constexpr int MinSkinVersion = 2;

// A region image as loaded from a skin.
struct TRegionImageLoad {
    enum class TRegion { Keep, Set, Clear };
    bool Found = false; // the picture was there (and, in a zip, its mask did not say "none")
    QImage Image;       // null when the picture was missing or unreadable
    TRegion Region = TRegion::Keep;
    TRegionRects Rects; // with Set
};

class TSkinPackage {
public:
    // `location`: a skin folder, or a zip file (its path contains ".zip").
    explicit TSkinPackage(QString location);
    ~TSkinPackage();
    TSkinPackage(const TSkinPackage&) = delete;
    TSkinPackage& operator=(const TSkinPackage&) = delete;

    const QString& Location() const { return FLocation; }
    bool IsZip() const { return FIsZip; }
    // Why the package cannot be read (a zip that is missing, truncated or not a zip); empty
    // when it can.
    const QString& OpenError() const { return FOpenError; }

    // A file of the skin; empty when it is missing, unreadable or over MaxSkinFileSize (then
    // `problem` says which). Folder skins find a file whatever its letter case.
    std::optional<QByteArray> Read(const QString& name, QString* problem = nullptr) const;
    // A bitmap of the skin; null, with "Faild to load skin:" on the console, when it is missing
    // or not a bitmap.
    QImage Bitmap(const QString& name) const;
    // A region image and its outline: from its mask file, which a folder skin computes and
    // writes beside the picture when it is missing or broken.
    TRegionImageLoad RegionImage(const QString& name) const;

    // The skin's version: the zip rule for zip files, the INI rule for folders; -1 when unknown.
    int Version() const;

private:
    QString FolderFile(const QString& name) const;

    QString FLocation;
    bool FIsZip = false;
    QString FOpenError;
    struct TZipCloser {
        void operator()(zip* z) const;
    };
    std::unique_ptr<zip, TZipCloser> FZip;
};

// The version of the skin at `location`, -1 when unknown.
int SkinVersion(const QString& location);

// The skin names found in the skins folders, in their listing order, first folder first:
// every subfolder and every file whose name contains ".zip", in lower case, whose version is at
// least MinSkinVersion. A name found twice is listed once.
QStringList ListSkins(const QStringList& skinDirs);

// Where the skin `name` lies: the first skins folder holding it. A folder skin that is nowhere
// falls back to the default skin's folder; a zip skin that is nowhere gives "".
QString SkinLocation(const QStringList& skinDirs, const QString& name);

// A skin ready to be applied: its package, colours and layout values.
struct TLoadedSkin {
    QString Name;
    std::shared_ptr<const TSkinPackage> Package;
    TColours Colours;
    TSkinTags Tags;
};
struct TSkinLoadResult {
    std::optional<TLoadedSkin> Skin;
    QString Error; // why it did not load, in words for the user
};
// Loads a skin by name ("" is the default skin); colours missing from its skin.ini keep those
// of `current`. A missing zip, an unreadable package or a version below MinSkinVersion
// ("Skin version is too old") gives no skin and the reason.
TSkinLoadResult LoadSkin(const QStringList& skinDirs, const QString& name, const TColours& current);
