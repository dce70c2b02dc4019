#pragma once
// Window outlines from region images: the rows of non-magenta pixels of a bitmap as
// rectangles, and the ".msk" file that caches them (little-endian: n, then n bytes of region
// data: a 32-byte header and the rectangles as left, top, right, bottom).

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <optional>
#include <vector>

using TRegionRects = std::vector<QRect>;

// The image's pixels that are not magenta (255, 0, 255), one rectangle per run and row; a run
// that reaches the right edge is one pixel wider (clipped wherever the region is used).
// Empty for an image of only magenta.
TRegionRects ComputeRegion(const QImage& image);
// Whether an outline of these rectangles fits a mask file DecodeMask reads back.
bool FitsMaskFile(const TRegionRects& rects);

// A mask file's bytes for `rects` (n = 0 when there are none).
QByteArray EncodeMask(const TRegionRects& rects);

// What a mask file says.
struct TMaskFile {
    enum class TStatus { Region, NoRegion, Malformed };
    TStatus Status = TStatus::Malformed;
    TRegionRects Rects;
    QString Problem; // why a file is malformed, for the log
};
// Reads a mask file's bytes. Short or empty data, a header that does not describe
// rectangles, a rectangle count the data does not hold, or rectangles that are inverted or
// beyond MaxMaskCoordinate are Malformed.
TMaskFile DecodeMask(const QByteArray& bytes);
inline constexpr int MaxMaskCoordinate = 1 << 16;
inline constexpr int MaxMaskRects = 1 << 18;

QRegion ToRegion(const TRegionRects& rects);

// The mask file beside a bitmap: its path with the extension replaced by ".msk" (a dot in a
// folder name is not an extension).
QString MaskFileFor(const QString& bitmapPath);

// A region image placed in the window: where it lies, its size and its region (none: the image
// takes no part in the outline).
struct TPlacedRegion {
    QPoint Position;
    QSize Size;
    std::optional<QRegion> Region;
};
// The window's outline: the rectangle (0, 0)-`bounds` without the outside (magenta) pixels of
// every placed image that has a region.
QRegion WindowOutline(const QSize& bounds, const std::vector<TPlacedRegion>& images);
