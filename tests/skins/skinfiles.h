/*
 * Builds skin packages for tests: BMP bytes from in-memory pictures, skin.ini text with a chosen
 * version and tag-section header, and writers that put a list of name and byte members into a
 * folder or a zip archive. The same member list can be written both ways, so a test can compare a
 * folder skin with its zip twin. Both writers stop at the first failure and return false, which
 * callers check with ASSERT_TRUE.
 */
#pragma once
// Skin packages made by the tests: folders and zip files with skin.ini and bitmaps.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <utility>
#include <vector>
#include <zip.h>

using TSkinMembers = std::vector<std::pair<QString, QByteArray>>;

// The buffer writes straight into bytes, so the result is the whole BMP file as a skin folder or
// zip would hold it.
inline QByteArray BmpBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A picture of `size` in `colour` whose first `magentaColumns` columns are magenta.
inline QImage ShapedImage(QSize size, int magentaColumns, QColor colour = Qt::darkGreen) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The width check lets magentaColumns exceed the picture; ShapedImage({6, 4}, 2) makes columns
    // 0 and 1 magenta and columns 2 to 5 coloured.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < magentaColumns && x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255, 0, 255));
    return image;
}

inline QByteArray SkinIniText(int version, const char* tagsSection = "[Tags]",
                              const QByteArray& extra = {}) {
    // Lines end in CR LF; tagsSection lets a test pick the header's letter case, which the zip
    // version rule depends on, and extra follows the version line.
    return QByteArray("[colors]\r\nprimarycolor=$00FF00\r\n") + tagsSection +
           "\r\nversion=" + QByteArray::number(version) + "\r\n" + extra;
}

inline bool WriteSkinFolder(const QString& folder, const TSkinMembers& members) {
    // mkpath also makes missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return false;
    for (const auto& [name, data] : members) {
        QFile f(QDir(folder).filePath(name));
        // A short write counts as a failure, so a test never runs against a truncated member.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
    }
    return true;
}

inline bool WriteSkinZip(const QString& path, const TSkinMembers& members) {
    // The archive's parent folder is made first so that zip_open can create the file there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    int error = 0;
    // ZIP_TRUNCATE empties an existing archive of that name, so a rewrite holds only these
    // members.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, data] : members) {
        // libzip frees its copy with the archive.
        void* copy = malloc(size_t(qMax<qsizetype>(1, data.size())));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* source = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        if (!source || zip_file_add(z, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add refused still belongs to the caller, so it is freed
            // before the archive is dropped unwritten.
            zip_source_free(source);
            zip_discard(z);
            return false;
        }
    }
    // The archive is written out only at zip_close, so its result decides success.
    return zip_close(z) == 0;
}
