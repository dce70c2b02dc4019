#pragma once
// IRC names and addresses read eight bytes at a time: the registry compares and hashes a name
// or two on every received line, so these are inlined where they are used. Names compare with
// a-z matching A-Z and nothing else folding.

#include <QByteArrayView>
#include <bit>
#include <cstdint>
#include <cstring>

namespace IrcWord {

static_assert(std::endian::native == std::endian::little, "words are read little-endian");

inline uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The up to eight bytes at `at` of a text of `size` bytes as a word, zeros past the end. No
// loop over the bytes: a tail of a text of eight bytes or more is read with the bytes before
// it and shifted out; a shorter text is read in two overlapping halves.
[[gnu::always_inline]] inline uint64_t At(const char* text, qsizetype size, qsizetype at) {
    const char* p = text + at;
    const qsizetype left = size - at;
    if (left >= 8)
        return Load8(p);
    if (size >= 8)
        return Load8(text + size - 8) >> (8 * (8 - left));
    if (left >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + left - 4, 4);
        return low | uint64_t(high) << (8 * (left - 4));
    }
    if (left <= 0)
        return 0;
    const auto byte = [p](qsizetype i) { return uint64_t(static_cast<unsigned char>(p[i])); };
    return byte(0) | byte(left / 2) << (8 * (left / 2)) | byte(left - 1) << (8 * (left - 1));
}

// Eight bytes at once, a-z to A-Z, every other byte as it is.
inline uint64_t Fold(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const uint64_t low7 = w & ~highs;
    const uint64_t atLeastA = low7 + (0x80 - 'a') * ones;   // a byte's top bit: at least 'a'
    const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * ones; // a byte's top bit: above 'z'
    const uint64_t lower = atLeastA & ~aboveZ & ~w & highs;
    return w - (lower >> 2); // 0x80 >> 2 is the distance from 'a' to 'A'
}

// Byte for byte, without the C library's vector routines: called for a few bytes on every
// line, those cost more than the work itself on some machines (the vector registers they leave
// in use slow the code that follows).
inline bool SameBytes(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); i += 8)
        if (At(a.data(), a.size(), i) != At(b.data(), b.size(), i))
            return false;
    return true;
}

} // namespace IrcWord

inline bool IrcSameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); i += 8) {
        const uint64_t x = IrcWord::At(a.data(), a.size(), i);
        const uint64_t y = IrcWord::At(b.data(), b.size(), i);
        if (x != y && IrcWord::Fold(x) != IrcWord::Fold(y))
            return false;
    }
    return true;
}

// One 64x64-bit multiplication a word, its two halves folded together: every bit of the name
// reaches the low bits, which pick the table's slot.
inline size_t IrcNameHash(QByteArrayView name) {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ uint64_t(name.size());
    for (qsizetype i = 0; i < name.size(); i += 8) {
        const uint64_t w = IrcWord::Fold(IrcWord::At(name.data(), name.size(), i));
        const unsigned __int128 product =
            static_cast<unsigned __int128>(h ^ w) * 0xbf58476d1ce4e5b9ULL;
        h = uint64_t(product) ^ uint64_t(product >> 64);
    }
    return size_t(h);
}
