// A banner download: GIF (after up to 149 other bytes) or JPEG through libjpeg, and the station
// link of a banner's final address.

#include "browser/bannerimage.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv); // the GIF reader is an image format plugin
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ReadBannerPicture(bytes);
    (void)BannerStationLink(QString::fromUtf8(bytes.left(4096)));
    return 0;
}
