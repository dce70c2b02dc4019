/*
 * Reads a skin's files by name from either a folder or a read-only zip archive, chosen once in the
 * constructor by whether the path contains ".zip". Read is the single way in: Bitmap decodes its
 * bytes as BMP, RegionImage adds an outline from a mask file, and Version passes skin.ini to the
 * zip or the folder version rule. For folder skins, RegionImage computes a mask that is missing or
 * malformed and tries to write it back through a temporary file renamed into place. The free
 * functions list skins and resolve a name to a location, falling back to the default folder.
 * LoadSkin chains location, opening, skin.ini and the version check, and stops at the first
 * failure with a message.
 */
#include "skinpackage.h"

#include "core/trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <zip.h>

namespace {

// Matches ".zip" anywhere in the text, with letter case significant: "a.zip.old" counts, "A.ZIP"
// does not.
bool IsZipName(const QString& s) {
    return s.contains(QLatin1String(".zip"));
}

// Turns a libzip error code into text; the message buffer belongs to the error struct, so it is
// copied before zip_error_fini releases it.
QString ZipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The path of the entry of `dir` named `name` in any letter case; "" when there is none.
QString EntryIgnoringCase(const QDir& dir, const QString& name, QDir::Filters kind) {
    // Hidden is added so dot-files can match too; when several entries differ only in case, the
    // first in listing order wins.
    for (const QString& entry : dir.entryList(kind | QDir::Hidden | QDir::NoDotAndDotDot))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

} // namespace

void TSkinPackage::TZipCloser::operator()(zip* z) const {
    zip_discard(z); // read only: nothing to write back
}

// Only the opening is attempted here; failures go into FOpenError rather than being thrown, so
// callers check OpenError first. A folder is only checked for existence, and its files are opened
// one by one in Read.
TSkinPackage::TSkinPackage(QString location)
    : FLocation(std::move(location)), FIsZip(IsZipName(FLocation)) {
    if (!FIsZip) {
        if (!QFileInfo(FLocation).isDir())
            FOpenError = "The skin folder " + FLocation + " does not exist";
        return;
    }
    // zip_open fills `code` only when it returns null; ZipError turns that code into text.
    int code = 0;
    zip* z = zip_open(QFile::encodeName(FLocation).constData(), ZIP_RDONLY, &code);
    if (!z) {
        FOpenError = "The skin " + FLocation + " cannot be read: " + ZipError(code);
        return;
    }
    // FZip owns the archive from here, and TZipCloser discards it when the package is destroyed.
    FZip.reset(z);
}

TSkinPackage::~TSkinPackage() = default;

// Tries the exact name first, then scans the folder; e.g. "Left.BMP" on disk is found for
// "left.bmp" on a case-sensitive file system.
QString TSkinPackage::FolderFile(const QString& name) const {
    const QDir dir(FLocation);
    const QString exact = dir.filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    // Skins are often made where file names ignore letter case.
    return EntryIgnoringCase(dir, name, QDir::Files);
}

// Gives the bytes or nullopt, and writes the reason into `problem` only when it is non-null. Names
// holding a separator or ".." are rejected, so lookups stay at the top of the folder or archive;
// "a..bmp" is rejected as well.
std::optional<QByteArray> TSkinPackage::Read(const QString& name, QString* problem) const {
    const auto fail = [problem](const QString& why) -> std::optional<QByteArray> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains(".."))
        return fail("not a skin file name");
    if (!FIsZip) {
        const QString path = FolderFile(name);
        if (path.isEmpty())
            return fail("missing");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        // The size is checked after opening but before readAll, so an oversized folder file is not
        // loaded into memory.
        if (file.size() > MaxSkinFileSize)
            return fail("larger than 32 MiB");
        return file.readAll();
    }
    // A zip that failed to open reports the constructor's error on every read.
    if (!FZip)
        return fail(FOpenError);
    // ZIP_FL_NOCASE gives zip members the same letter-case-free lookup that FolderFile gives
    // folders.
    const zip_int64_t index = zip_name_locate(FZip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return fail("missing");
    zip_file_t* member = zip_fopen_index(FZip.get(), zip_uint64_t(index), 0);
    if (!member)
        return fail(QString::fromLocal8Bit(zip_strerror(FZip.get())));
    // The size the directory states may lie: read at most one byte past the limit.
    QByteArray data;
    // Reads in 64 KiB chunks; zip_fread returns the byte count, 0 at the end, or a negative value
    // on error.
    char buffer[64 * 1024];
    zip_int64_t got = 0;
    bool tooLarge = false;
    while ((got = zip_fread(member, buffer, sizeof buffer)) > 0) {
        // The test comes before append, so data reaches MaxSkinFileSize at most; e.g. with 10
        // bytes left under the limit, the next full 64 KiB chunk ends the read.
        if (data.size() + got > MaxSkinFileSize) {
            tooLarge = true;
            break;
        }
        data.append(buffer, qsizetype(got));
    }
    // The error text is taken before zip_fclose, which frees the member it belongs to.
    const QString readError =
        got < 0 ? QString::fromLocal8Bit(zip_file_strerror(member)) : QString();
    zip_fclose(member);
    if (tooLarge)
        return fail("larger than 32 MiB");
    if (got < 0)
        return fail(readError);
    return data;
}

// A failed Read keeps Read's reason in `problem`; bytes that do not decode as BMP replace it with
// "not a bitmap". Either way, one line goes to the console.
QImage TSkinPackage::Bitmap(const QString& name) const {
    QString problem;
    const std::optional<QByteArray> data = Read(name, &problem);
    QImage image;
    if (data && !image.loadFromData(*data, "BMP"))
        problem = "not a bitmap";
    if (image.isNull())
        ConsoleWrite("Faild to load skin:" + FLocation + "/" + name + " (" + problem + ")", ErrOut);
    return image;
}

// Found is set as soon as the picture loads, and Region starts as Keep, so every early return
// leaves the caller's outline unchanged.
TRegionImageLoad TSkinPackage::RegionImage(const QString& name) const {
    TRegionImageLoad load;
    load.Image = Bitmap(name);
    if (load.Image.isNull())
        return load;
    load.Found = true;
    const QString maskName = MaskFileFor(name);
    if (FIsZip) {
        // Zip skins carry their masks; without one the outline stays as it was.
        QString problem;
        const std::optional<QByteArray> bytes = Read(maskName, &problem);
        // A zip skin without a readable mask returns with Region still Keep.
        if (!bytes)
            return load;
        const TMaskFile mask = DecodeMask(*bytes);
        switch (mask.Status) {
        case TMaskFile::TStatus::Region:
            load.Region = TRegionImageLoad::TRegion::Set;
            load.Rects = mask.Rects;
            break;
        // A zip mask saying "no region" marks the picture as not found, even though Image is
        // loaded.
        case TMaskFile::TStatus::NoRegion:
            load.Found = false;
            break;
        // A malformed zip mask is only logged; Region stays Keep.
        case TMaskFile::TStatus::Malformed:
            ConsoleWrite("Mask " + FLocation + "/" + maskName + " ignored: " + mask.Problem,
                         ErrOut);
            break;
        }
        return load;
    }
    // The mask name comes from the picture's actual path, so a picture found in another letter
    // case gets its mask beside it.
    const QString maskPath = MaskFileFor(FolderFile(name));
    Trace(maskPath);
    QFile file(maskPath);
    // Only a readable mask within the size limit is used; for folders, NoRegion means Clear. In
    // every other case, including a malformed mask, the outline is computed below.
    if (file.exists() && file.open(QIODevice::ReadOnly) && file.size() <= MaxSkinFileSize) {
        const TMaskFile mask = DecodeMask(file.readAll());
        file.close();
        if (mask.Status != TMaskFile::TStatus::Malformed) {
            load.Region = mask.Status == TMaskFile::TStatus::Region
                              ? TRegionImageLoad::TRegion::Set
                              : TRegionImageLoad::TRegion::Clear;
            load.Rects = mask.Rects;
            return load;
        }
        ConsoleWrite("Mask " + maskPath + " is computed again: " + mask.Problem, ErrOut);
    }
    // The outline comes from the picture itself.
    load.Rects = ComputeRegion(load.Image);
    if (!FitsMaskFile(load.Rects)) {
        // No skin picture is this large: it takes no part in the outline.
        ConsoleWrite("Faild to load skin:" + FLocation + "/" + name + " (too large for an outline)",
                     ErrOut);
        load.Rects.clear();
        load.Region = TRegionImageLoad::TRegion::Keep;
        return load;
    }
    // An empty rectangle list means Clear (no outline), not Keep.
    load.Region =
        load.Rects.empty() ? TRegionImageLoad::TRegion::Clear : TRegionImageLoad::TRegion::Set;
    // Written only into the skin's own folder, as a new file renamed over the old one: a mask
    // file that is a link to elsewhere is replaced, and what it points to is never written.
    if (QFileInfo(maskPath).absolutePath() != QFileInfo(FLocation).absoluteFilePath()) {
        Trace("Mask " + maskPath + " not written: outside the skin's folder");
        return load;
    }
    // (QSaveFile would write through a link to its target.) A skin folder that cannot be
    // written (an installed one) computes the outline each time.
    QTemporaryFile out(QFileInfo(maskPath).absolutePath() + "/.mask-XXXXXX");
    out.setAutoRemove(true);
    std::error_code error;
    if (!out.open() || out.write(EncodeMask(load.Rects)) < 0 || !out.flush()) {
        Trace("Mask " + maskPath + " not written: " + out.errorString());
    } else {
        // The error_code overload reports failure instead of throwing, so a folder that cannot be
        // written only loses the stored mask.
        std::filesystem::rename(out.fileName().toStdString(), maskPath.toStdString(), error);
        if (error)
            Trace("Mask " + maskPath + " not written: " + QString::fromStdString(error.message()));
        else
            out.setAutoRemove(false); // it is the mask file now
    }
    return load;
}

// Reads skin.ini again on each call; -1 when the file cannot be read, including for a zip that did
// not open.
int TSkinPackage::Version() const {
    const std::optional<QByteArray> ini = Read("skin.ini");
    if (!ini)
        return -1;
    return FIsZip ? ZipSkinVersion(*ini) : TSkinIni(*ini).FolderVersion();
}

// Opens a short-lived package only to read its version.
int SkinVersion(const QString& location) {
    return TSkinPackage(location).Version();
}

// A lower-cased name already accepted is skipped. A name rejected for its version can still be
// accepted from a later folder; e.g. an old "Blue" in the first folder does not hide a current
// "blue" in the second.
QStringList ListSkins(const QStringList& skinDirs) {
    QStringList names;
    for (const QString& dirPath : skinDirs) {
        const QDir dir(dirPath);
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            const QString name = entry.fileName();
            // Plain files count only when their name contains ".zip".
            if (!entry.isDir() && !IsZipName(name))
                continue;
            const QString lower = name.toLower();
            if (names.contains(lower))
                continue;
            // Each candidate is opened and its skin.ini parsed, so listing costs one read per
            // entry.
            if (SkinVersion(entry.absoluteFilePath()) >= MinSkinVersion)
                names << lower;
        }
    }
    return names;
}

QString SkinLocation(const QStringList& skinDirs, const QString& name) {
    const QString skin = name.isEmpty() ? QStringLiteral("default") : name;
    // Names with a separator, and the dot entries, give "", so a name cannot reach outside the
    // skins folders.
    if (skin.contains('/') || skin.contains('\\') || skin == "." || skin == "..")
        return {};
    const bool zip = IsZipName(skin);
    for (const QString& dir : skinDirs) {
        const QFileInfo info(QDir(dir).filePath(skin));
        // A zip name must match a file and any other name a folder; e.g. a plain file named "blue"
        // is not the skin "blue".
        if (zip ? info.isFile() : info.isDir())
            return info.absoluteFilePath();
        // The skin list gives names in lower case, whatever the entry's own case.
        const QString found = EntryIgnoringCase(QDir(dir), skin, zip ? QDir::Files : QDir::Dirs);
        if (!found.isEmpty())
            return QFileInfo(found).absoluteFilePath();
    }
    // Only folder names fall back to the default skin. E.g. a missing "blue" resolves to the first
    // folder holding "default", and LoadSkin then loads that skin under the name "blue".
    if (zip)
        return {};
    for (const QString& dir : skinDirs) {
        const QFileInfo info(QDir(dir).filePath("default"));
        if (info.isDir())
            return info.absoluteFilePath();
    }
    return {};
}

TSkinLoadResult LoadSkin(const QStringList& skinDirs, const QString& name,
                         const TColours& current) {
    TSkinLoadResult result;
    const QString skinName = name.isEmpty() ? QStringLiteral("default") : name;
    const QString location = SkinLocation(skinDirs, skinName);
    if (location.isEmpty()) {
        result.Error = "The skin \"" + skinName + "\" was not found in " + skinDirs.join(", ");
        return result;
    }
    // Shared so that the loaded skin, and every holder of it, uses this one open archive.
    auto package = std::make_shared<TSkinPackage>(location);
    if (!package->OpenError().isEmpty()) {
        result.Error = package->OpenError();
        return result;
    }
    QString problem;
    // skin.ini is read here for its colours and tags, and read again inside Version.
    const std::optional<QByteArray> ini = package->Read("skin.ini", &problem);
    if (!ini) {
        result.Error = "The skin \"" + skinName + "\" has no readable skin.ini (" + problem + ")";
        return result;
    }
    if (package->Version() < MinSkinVersion) {
        result.Error = "Skin version is too old";
        return result;
    }
    const TSkinIni parsed(*ini);
    TLoadedSkin skin;
    skin.Name = skinName;
    // Starts from `current`, so ReadColours overrides only the colours the INI names.
    skin.Colours = current;
    parsed.ReadColours(skin.Colours);
    skin.Tags = parsed.Tags();
    skin.Package = std::move(package);
    result.Skin = std::move(skin);
    return result;
}
