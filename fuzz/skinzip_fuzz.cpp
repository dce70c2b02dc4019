// Zip skins: the archive read through libzip, members read into memory with their size
// limit, skin.ini's version, bitmaps and mask members.

#include "skins/skinpackage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path =
        QDir::tempPath() + QString("/skinzip_fuzz-%1/skin.zip").arg(getpid());
    static const bool made = QDir().mkpath(QFileInfo(path).absolutePath());
    (void)made;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const TSkinPackage skin(path);
    (void)skin.Version();
    for (const char* name : {"skin.ini", "left.bmp", "shape.msk"}) {
        const std::optional<QByteArray> member = skin.Read(name);
        if (member && member->size() > MaxSkinFileSize)
            __builtin_trap();
    }
    (void)skin.RegionImage("left.bmp");
    (void)skin.Bitmap("refresh.bmp");
    return 0;
}
