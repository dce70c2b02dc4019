/*
 * Turns region bitmaps into window outlines and caches those outlines in ".msk" files.
 * ComputeRegion scans rows for runs of non-magenta pixels, and FitsMaskFile checks that
 * EncodeMask's output would pass DecodeMask's limits. EncodeMask writes a length, a header and
 * rectangles with exclusive right and bottom edges. DecodeMask reads them back as inclusive QRects
 * and rejects anything the bytes do not hold. ToRegion and WindowOutline build the QRegion a
 * window is clipped to.
 */
#include "regionmask.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr int HeaderSize = 32;
constexpr int RectSize = 16;
constexpr QRgb Magenta = qRgb(255, 0, 255);

void PutInt(QByteArray& out, int32_t v) {
    char b[4];
    qToLittleEndian<int32_t>(v, b);
    out.append(b, 4);
}

int32_t GetInt(const char* p) {
    return qFromLittleEndian<int32_t>(p);
}

} // namespace

TRegionRects ComputeRegion(const QImage& image) {
    TRegionRects rects;
    if (image.isNull())
        return rects;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        while (x < w) {
            // Only the low 24 bits are compared, so alpha plays no part.
            while (x < w && (line[x] & 0xFFFFFF) == (Magenta & 0xFFFFFF))
                ++x;
            if (x >= w)
                break;
            const int x1 = x;
            while (x < w && (line[x] & 0xFFFFFF) != (Magenta & 0xFFFFFF))
                ++x;
            // A run that ends at the last column gets right edge w instead of w - 1. Example: with
            // w = 10, a run from x 3 to 9 leaves x at 10, and the rectangle is (3, y)-(10, y).
            rects.emplace_back(QPoint(x1, y), QPoint((x == w ? w + 1 : x) - 1, y));
            // A run that stopped at w - 1 stopped on a magenta pixel, so nothing is left to scan
            // on the row.
            if (x >= w - 1)
                break; // the run ends at or past the last column
        }
    }
    return rects;
}

bool FitsMaskFile(const TRegionRects& rects) {
    if (rects.size() > size_t(MaxMaskRects))
        return false;
    for (const QRect& r : rects)
        if (r.right() + 1 > MaxMaskCoordinate || r.bottom() + 1 > MaxMaskCoordinate)
            return false;
    return true;
}

QByteArray EncodeMask(const TRegionRects& rects) {
    QByteArray out;
    if (rects.empty()) {
        PutInt(out, 0);
        return out;
    }
    QRect bounds;
    for (const QRect& r : rects)
        bounds = bounds.united(r);
    const int count = int(rects.size());
    // Example: two rectangles give n = 32 + 2 * 16 = 64, so the file is 68 bytes. These are n, a
    // 32-byte header (size, type, count, data size and the four bounds) and 32 bytes of
    // rectangles.
    PutInt(out, HeaderSize + count * RectSize);
    PutInt(out, HeaderSize);
    PutInt(out, 1); // rectangles
    PutInt(out, count);
    PutInt(out, count * RectSize);
    for (int v : {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1})
        PutInt(out, v);
    for (const QRect& r : rects)
        for (int v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1})
            PutInt(out, v);
    return out;
}

TMaskFile DecodeMask(const QByteArray& bytes) {
    TMaskFile m;
    const auto bad = [&m](const QString& why) {
        m.Status = TMaskFile::TStatus::Malformed;
        m.Rects.clear();
        m.Problem = why;
        return m;
    };
    if (bytes.size() < 4)
        return bad("shorter than its length field");
    // n is read as 32 bits into a 64-bit value, so the sums and products below cannot overflow.
    const int64_t n = GetInt(bytes.constData());
    if (n == 0) {
        m.Status = TMaskFile::TStatus::NoRegion;
        return m;
    }
    // n = 0 has already been taken as no region; any other n must cover at least the header and no
    // more than the bytes after the length field.
    if (n < HeaderSize || n > bytes.size() - 4)
        return bad(QString("says %1 bytes follow, %2 do").arg(n).arg(bytes.size() - 4));
    const char* h = bytes.constData() + 4;
    const int64_t headerSize = GetInt(h), type = GetInt(h + 4), count = GetInt(h + 8),
                  dataSize = GetInt(h + 12);
    if (headerSize != HeaderSize || type != 1)
        return bad("its header does not describe rectangles");
    if (count > MaxMaskRects)
        return bad(QString("claims %1 rectangles, more than a skin picture has").arg(count));
    // With n inside the buffer and count rectangles inside n, every GetInt in the loop reads
    // within the bytes.
    if (count < 0 || dataSize != count * RectSize || HeaderSize + count * RectSize > n)
        return bad(QString("claims %1 rectangles it does not hold").arg(count));
    m.Rects.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const char* p = h + HeaderSize + i * RectSize;
        const int32_t l = GetInt(p), t = GetInt(p + 4), r = GetInt(p + 8), b = GetInt(p + 12);
        const auto inRange = [](int32_t v) {
            return v >= -MaxMaskCoordinate && v <= MaxMaskCoordinate;
        };
        // Right and bottom are exclusive in the file, so each rectangle needs r > l and b > t;
        // they are turned back into inclusive edges with -1 below.
        if (!inRange(l) || !inRange(t) || !inRange(r) || !inRange(b) || r <= l || b <= t)
            return bad(QString("rectangle %1 is not a rectangle of a picture").arg(i + 1));
        m.Rects.emplace_back(QPoint(l, t), QPoint(r - 1, b - 1));
    }
    // A valid header with zero rectangles counts as no region, the same as n = 0.
    m.Status = m.Rects.empty() ? TMaskFile::TStatus::NoRegion : TMaskFile::TStatus::Region;
    return m;
}

namespace {

// Rectangles in y-x banded order (bands top to bottom, each band's rectangles of one height,
// left to right, not touching) are a region's own layout and can be taken over as they are.
bool IsBanded(const TRegionRects& rects) {
    for (size_t i = 1; i < rects.size(); ++i) {
        const QRect &a = rects[i - 1], &b = rects[i];
        const bool sameBand = a.top() == b.top() && a.bottom() == b.bottom();
        // Example: (0,0)-(4,0) followed by (6,0)-(9,0) is banded, but (0,0)-(4,0) followed by
        // (5,0)-(9,0) touches and is not. ComputeRegion's output passes, since its runs in a row
        // are split by at least one magenta pixel and its rows go downward.
        if (sameBand ? b.left() <= a.right() + 1 : b.top() <= a.bottom())
            return false;
    }
    return true;
}

} // namespace

QRegion ToRegion(const TRegionRects& rects) {
    QRegion region;
    if (IsBanded(rects)) {
        // setRects takes a banded list as the region's own data; any other order is united one
        // rectangle at a time below.
        region.setRects(rects.data(), int(rects.size()));
        return region;
    }
    for (const QRect& r : rects)
        region += r;
    return region;
}

QString MaskFileFor(const QString& bitmapPath) {
    const qsizetype dot = bitmapPath.lastIndexOf('.');
    const qsizetype slash = qMax(bitmapPath.lastIndexOf('/'), bitmapPath.lastIndexOf('\\'));
    // Example: "skins/a.b/frame" gives "skins/a.b/frame.msk", and "x\main.bmp" gives "x\main.msk".
    return (dot > slash ? bitmapPath.left(dot) : bitmapPath) + ".msk";
}

QRegion WindowOutline(const QSize& bounds, const std::vector<TPlacedRegion>& images) {
    QRegion outline(QRect(QPoint(0, 0), bounds));
    for (const TPlacedRegion& image : images) {
        if (!image.Region)
            continue;
        // The image's outside is its own rectangle minus its region, moved to where the image lies
        // in the window.
        const QRegion outside = QRegion(QRect(QPoint(0, 0), image.Size)).subtracted(*image.Region);
        outline = outline.subtracted(outside.translated(image.Position));
    }
    return outline;
}
