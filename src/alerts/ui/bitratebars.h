#pragma once
// The bit-rate bars of the What's Playing list and the alert popup: 1 to 4 bars of 5 x 12
// pixels, one pixel apart, in the warning form when the station is too fast for the user.

#include <QColor>
#include <QPainter>
#include <QRect>

#include "alerts/songline.h"

constexpr int BitrateBarWidth = 5, BitrateBarHeight = 12;

inline void PaintBitrateBars(QPainter& painter, QPoint topLeft, int bitrate, int capacity) {
    const QColor fill = bitrate > capacity ? QColor(0xd0, 0x20, 0x20) : QColor(0x20, 0x90, 0x30);
    const int bars = BitrateBars(bitrate);
    for (int i = 0; i < bars; ++i) {
        // Taller bars for the higher levels, all standing on the same base line.
        const int height = BitrateBarHeight * (i + 1) / 4;
        const QRect bar(topLeft.x() + i * (BitrateBarWidth + 1),
                        topLeft.y() + BitrateBarHeight - height, BitrateBarWidth, height);
        painter.fillRect(bar, fill);
    }
}
