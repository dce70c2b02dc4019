#pragma once
// Windows colour values (red in the low byte) to and from QColor.

#include <QColor>
#include <cstdint>

inline QColor WinColour(uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
inline uint32_t ToWinColour(const QColor& c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}
