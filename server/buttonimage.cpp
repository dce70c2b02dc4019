/*
 * Makes an 88 x 31 24-bit BMP button for a station name: a white one-pixel border around a fill
 * colour taken from the name's hash. It also checks the characters a button name may use.
 */
#include "buttonimage.h"

#include <QRegularExpression>

bool IsValidButtonName(const QString& name) {
    static const QRegularExpression valid("^[A-Za-z0-9_.-]{1,64}$");
    return valid.match(name).hasMatch() && !name.contains("..");
}

QByteArray ButtonBitmap(const QString& name) {
    constexpr int W = 88, H = 31;
    // BMP rows are padded to a multiple of 4 bytes. Here 88*3 = 264 is already one, so rows get no
    // padding bytes.
    constexpr int rowBytes = (W * 3 + 3) & ~3;
    const uint32_t hash = qHash(name);
    // Each channel is 64 plus 7 bits of the hash, so it lies in 64..191 and is never the border's
    // white.
    const uint8_t r = 64 + (hash & 0x7F), g = 64 + ((hash >> 8) & 0x7F),
                  b = 64 + ((hash >> 16) & 0x7F);
    QByteArray bmp;
    const auto put = [&bmp](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += char((v >> (8 * i)) & 0xFF);
    };
    const uint32_t pixels = rowBytes * H;
    bmp += "BM";
    put(14 + 40 + pixels, 4);
    put(0, 4);
    put(14 + 40, 4);
    put(40, 4);
    put(W, 4);
    put(H, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixels, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool border = x == 0 || y == 0 || x == W - 1 || y == H - 1;
            bmp += char(border ? 0xFF : b);
            bmp += char(border ? 0xFF : g);
            bmp += char(border ? 0xFF : r);
        }
        bmp.append(QByteArray(rowBytes - W * 3, '\0'));
    }
    return bmp;
}
