// Mask files (".msk") and the bitmaps whose outline they cache.

#include "skins/regionmask.h"

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TMaskFile mask = DecodeMask(bytes);
    if (mask.Status == TMaskFile::TStatus::Region) {
        const QRegion region = ToRegion(mask.Rects);
        (void)region.boundingRect();
        // What is written back reads back the same.
        const TMaskFile again = DecodeMask(EncodeMask(mask.Rects));
        if (again.Status != TMaskFile::TStatus::Region || again.Rects != mask.Rects)
            __builtin_trap();
    }
    QImage image;
    if (image.loadFromData(bytes, "BMP") && qint64(image.width()) * image.height() <= 1 << 20) {
        // An outline the mask file can hold reads back as it was written.
        const TRegionRects rects = ComputeRegion(image);
        if (FitsMaskFile(rects) && DecodeMask(EncodeMask(rects)).Rects != rects)
            __builtin_trap();
    }
    return 0;
}
