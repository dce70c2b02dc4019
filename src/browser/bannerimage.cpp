/*
 * Turns a banner download into a picture. ReadBannerPicture looks for a GIF signature near the
 * start, reads the GIF with Qt and keeps its bytes for animation; otherwise it tries DecodeJpeg,
 * which decodes with libjpeg into an RGB888 QImage. Errors inside libjpeg become a longjmp back
 * into DecodeJpeg, so they end in an empty result. Two string helpers build a banner's area suffix
 * from a genre and take a station link from a banner's final address.
 */
#include "bannerimage.h"

#include <QBuffer>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>

qsizetype GifStart(QByteArrayView data) {
    // For example, bytes "xxGIF..." give 2. The bounds keep each 3-byte slice inside the data and
    // the start below 150.
    for (qsizetype at = 0; at < 150 && at + 3 <= data.size(); ++at)
        if (data.sliced(at, 3) == "GIF")
            return at;
    return -1;
}

namespace {

struct TJpegError {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

// 16 << 20 is 16,777,216 pixels.
constexpr qint64 MaxPixels = 16 << 20;

} // namespace

std::optional<QImage> DecodeJpeg(QByteArrayView data) {
    if (data.size() < 4 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8 ||
        uchar(data[2]) != 0xFF)
        return std::nullopt;
    jpeg_decompress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.Base);
    // libjpeg's own handler ends the process: jump back here instead, and keep quiet.
    error.Base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1);
    };
    error.Base.output_message = [](j_common_ptr) {};
    // Set before the jump point and never reassigned, so it survives a longjmp.
    const auto image = std::make_unique<QImage>();
    // setjmp returns nonzero only after a longjmp from the error handler; the decoder is then torn
    // down and nothing is returned.
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Checked from the header, before any pixel memory is allocated. For example, 5000 x 4000 =
    // 20,000,000 pixels is refused.
    if (qint64(info.image_width) * qint64(info.image_height) > MaxPixels) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // Asking for RGB output makes libjpeg's rows three bytes per pixel, the same layout as
    // Format_RGB888.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    // A null image means the allocation failed.
    if (image->isNull() || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into the matching image row.
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return *image;
}

std::optional<TBannerPicture> ReadBannerPicture(const QByteArray& data) {
    TBannerPicture picture;
    if (const qsizetype at = GifStart(data); at >= 0) {
        // mid drops whatever bytes come before the signature, so the stored GIF starts at "GIF".
        picture.Gif = data.mid(at);
        // The buffer reads picture.Gif in place, which must outlive the reader; both are locals
        // ending before picture is returned.
        QBuffer buffer(&picture.Gif);
        QImageReader reader(&buffer, "gif");
        // Banners are small: anything that claims a huge canvas is not one.
        if (const QSize size = reader.size();
            !size.isValid() || size.width() > 4096 || size.height() > 4096)
            return std::nullopt;
        picture.Still = reader.read();
        if (picture.Still.isNull())
            return std::nullopt;
        return picture;
    }
    if (auto still = DecodeJpeg(data)) {
        picture.Still = std::move(*still);
        return picture;
    }
    return std::nullopt;
}

// For example, "a?sabc&d" gives "sabc", and "a?xyz" gives empty because "xyz" starts with neither
// letter.
QString BannerStationLink(const QString& finalAddress) {
    const qsizetype q = finalAddress.indexOf(u'?');
    if (q < 0)
        return {};
    QString rest = finalAddress.mid(q + 1);
    if (const qsizetype amp = rest.indexOf(u'&'); amp >= 0)
        rest.truncate(amp);
    return rest.startsWith(u's') || rest.startsWith(u'w') ? rest : QString();
}

// Only ASCII a-z is shifted by 32. For example, "Rock" gives "AREA=M_ROCK/", and other characters
// are kept as they are.
QString BannerArea(const QString& genre) {
    QString area = genre;
    for (QChar& c : area)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return "AREA=M_" + area + "/";
}
