/*
 * Builds the byte blocks of the framed stream, writing every integer little-endian through Put16
 * and Put32: the PCM wave-format block, the icy-genre value that carries it in Base64, frames of a
 * magic and a length, and info records wrapped in a frame.
 */
#include "framedaudio.h"

namespace {
void Put16(QByteArray& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void Put32(QByteArray& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out += char((v >> shift) & 0xFF);
}
} // namespace

QByteArray PcmWaveFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) {
    QByteArray f;
    // 2 channels at 16 bits give a blockAlign of 4; at 44100 Hz the byte rate is then 176400.
    const uint16_t blockAlign = uint16_t(channels * bitsPerSample / 8);
    Put16(f, 1); // PCM
    Put16(f, channels);
    Put32(f, sampleRate);
    Put32(f, sampleRate * blockAlign);
    Put16(f, blockAlign);
    Put16(f, bitsPerSample);
    Put16(f, 0);
    return f;
}

QByteArray FramedGenreHeader(const QByteArray& waveFormat, const QByteArray& genre) {
    return '\t' + waveFormat.toBase64() + '\t' + genre;
}

QByteArray Frame(const QByteArray& payload) {
    QByteArray f;
    f.reserve(payload.size() + 8);
    Put32(f, FrameMagic);
    Put32(f, uint32_t(payload.size()));
    f += payload;
    return f;
}

QByteArray InfoRecord(const QByteArray& title, uint32_t delaySeconds) {
    QByteArray p;
    Put32(p, InfoMagic);
    Put32(p, 0); // skipped by readers
    // Tag 1 and its 32-bit delay come first, then tag 2 and the NUL-terminated title, then a 0 tag
    // that ends the record.
    p += char(1);
    Put32(p, delaySeconds);
    p += char(2);
    p += title;
    p += '\0';
    p += char(0); // any other tag ends the list
    return Frame(p);
}
