#pragma once
// What a banner download holds, read from its bytes: an animated GIF (whose signature may
// follow up to 149 bytes of something else), a JPEG decoded with libjpeg, or nothing usable.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

struct TBannerPicture {
    QByteArray Gif; // the GIF's bytes from its signature on, for an animation that loops
    QImage Still;   // the decoded picture (a GIF's first frame, or the JPEG)
};

// Where the GIF signature starts: 0, or 1 to 149 when other bytes come first (and it is not
// within the last three bytes); -1 when there is none.
qsizetype GifStart(QByteArrayView data);
// A JPEG (FF D8 FF) decoded to RGB; nothing for anything else, broken data or a picture of
// more than 16 million pixels.
std::optional<QImage> DecodeJpeg(QByteArrayView data);
// The picture a banner's bytes hold, or nothing ("Invalid banner graphic").
std::optional<TBannerPicture> ReadBannerPicture(const QByteArray& data);

// The station link a banner's final address names: its query up to the first "&", when that
// starts with "s" or "w"; else empty.
QString BannerStationLink(const QString& finalAddress);
// "AREA=M_" + the genre with its letters a-z in upper case + "/".
QString BannerArea(const QString& genre);
