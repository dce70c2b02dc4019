#pragma once
// The framed "Windows Audio" stream format: a wave-format block announced (Base64) in the
// icy-genre header line, then frames (magic EAF09BCC, little-endian length, payload); a payload
// starting with the info magic EAF09BCD carries the title delay (tag 1) and the song title (tag 2).

#include <QByteArray>
#include <cstdint>

constexpr uint32_t FrameMagic = 0xEAF09BCC;
constexpr uint32_t InfoMagic = 0xEAF09BCD;

// A PCM wave-format block: format tag 1, channels, rate, byte rate, block align, bits, cbSize 0.
QByteArray PcmWaveFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample);
// The icy-genre value: TAB, the Base64 format block, TAB, the genre name.
QByteArray FramedGenreHeader(const QByteArray& waveFormat, const QByteArray& genre);
QByteArray Frame(const QByteArray& payload);
QByteArray InfoRecord(const QByteArray& title, uint32_t delaySeconds);
