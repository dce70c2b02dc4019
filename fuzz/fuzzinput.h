#pragma once
// Reading a fuzzer's bytes: a few leading bytes choose options, the rest is the input, cut
// into chunks the way a socket would deliver it.

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size)
        : FData(reinterpret_cast<const char*>(data)), FSize(qsizetype(size)) {}

    // One byte of options (0 once the input is used up).
    uint8_t Byte() { return FAt < FSize ? uint8_t(FData[FAt++]) : 0; }
    // Everything not taken yet.
    QByteArrayView Rest() const { return QByteArrayView(FData + FAt, FSize - FAt); }
    // The next chunk of the rest: its length from one byte (1 to 256), as a socket may
    // deliver a stream in any pieces. Empty at the end.
    QByteArrayView Chunk() {
        if (FAt >= FSize)
            return {};
        const qsizetype length = std::min<qsizetype>(1 + Byte(), FSize - FAt);
        const QByteArrayView chunk(FData + FAt, length);
        FAt += length;
        return chunk;
    }

private:
    const char* FData;
    qsizetype FSize;
    qsizetype FAt = 0;
};
