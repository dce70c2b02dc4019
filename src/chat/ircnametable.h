#pragma once
// A table keyed by IRC names (UTF-8 bytes, a-z matching A-Z). The registry looks up a name or
// two on every received line, so the table is laid out for the cache: compact slots (open
// addressing, linear probing) holding part of the hash and the value, and the keys apart, short
// ones inline. A lookup nearly always reads one slot and one key. Values that hold their own
// name (given a `TKeyOf` that reads it) are compared there and no key is kept apart: a lookup
// then reads one slot and the value it is after anyway.

#include "ircwords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T, typename TKeyOf = void> class TIrcNameTable {
    static constexpr bool KeysInValues = !std::is_void_v<TKeyOf>;

public:
    // Every operation takes the name's hash too, for callers that use one name more than once.
    static size_t HashOf(QByteArrayView name) { return IrcNameHash(name); }

    T* Find(QByteArrayView name) { return Find(name, HashOf(name)); }
    T* Find(QByteArrayView name, size_t hash) {
        const size_t slot = SlotOf(name, hash);
        return slot == NotFound ? nullptr : &FSlots[slot].Value;
    }
    const T* Find(QByteArrayView name) const {
        return const_cast<TIrcNameTable*>(this)->Find(name);
    }

    // Stores the value under the name (the spelling given; with keys in the values, the
    // value's own name); one already there is replaced. Values move on an insert or an erase:
    // pointers from Find do not outlive either.
    T& Insert(QByteArrayView name, T value) { return Insert(name, HashOf(name), std::move(value)); }
    T& Insert(QByteArrayView name, size_t hash, T value) {
        if ((FCount + 1) * 2 > FSlots.size())
            Grow();
        // No tombstones: a name that is there comes before the first free slot of its run, and
        // that slot is where a new one goes.
        const uint32_t tag = uint32_t(hash);
        size_t i = tag & Mask();
        for (; FSlots[i].Entry; i = (i + 1) & Mask()) {
            if (FSlots[i].Tag == tag && IrcSameName(KeyOf(FSlots[i]), name)) {
                if constexpr (!KeysInValues)
                    FKeys[FSlots[i].Entry - 1].assign(name.data(), size_t(name.size()));
                FSlots[i].Value = std::move(value);
                return FSlots[i].Value;
            }
        }
        size_t entry = 0;
        if constexpr (!KeysInValues) {
            entry = FKeys.size();
            if (FFree.empty()) {
                FKeys.emplace_back();
            } else {
                entry = FFree.back();
                FFree.pop_back();
            }
            FKeys[entry].assign(name.data(), size_t(name.size()));
        }
        ++FCount;
        FSlots[i] = {tag, uint32_t(entry + 1), std::move(value)};
        return FSlots[i].Value;
    }

    bool Erase(QByteArrayView name) { return Erase(name, HashOf(name)); }
    bool Erase(QByteArrayView name, size_t hash) {
        const size_t at = SlotOf(name, hash);
        if (at == NotFound)
            return false;
        EraseAt(at);
        return true;
    }

    // Erases the entry and hands its value over (a default value when there is none).
    T Take(QByteArrayView name, size_t hash) {
        const size_t at = SlotOf(name, hash);
        if (at == NotFound)
            return T{};
        T value = std::move(FSlots[at].Value);
        EraseAt(at);
        return value;
    }

    size_t size() const { return FCount; }
    void clear() {
        FSlots.clear();
        FKeys.clear();
        FFree.clear();
        FCount = 0;
    }

    // Calls f(name, value) for every entry; the table must not change meanwhile.
    template <typename F> void ForEach(F&& f) {
        for (TSlot& slot : FSlots)
            if (slot.Entry)
                f(KeyOf(slot), slot.Value);
    }
    template <typename F> void ForEach(F&& f) const {
        for (const TSlot& slot : FSlots)
            if (slot.Entry)
                f(KeyOf(slot), slot.Value);
    }

private:
    // A slot holds its value, so that the value's own memory is fetched while the key is
    // compared, not after.
    struct TSlot {
        uint32_t Tag = 0; // the hash's low 32 bits, which hold the home position too
        // The key's index in FKeys plus one (1 with keys in the values); 0: the slot is free.
        uint32_t Entry = 0;
        T Value{};
    };

    void EraseAt(size_t at) {
        // The key's place waits for the next insert (a rename erases and inserts: the new name
        // lands where the old one was, still in the cache).
        if constexpr (!KeysInValues)
            FFree.push_back(FSlots[at].Entry - 1);
        --FCount;
        // Backward-shift deletion: slots after the hole that would no longer be reached from
        // their home slot move into it, so no tombstones pile up.
        size_t hole = at;
        for (size_t i = (hole + 1) & Mask(); FSlots[i].Entry; i = (i + 1) & Mask()) {
            const size_t home = FSlots[i].Tag & Mask();
            const bool reachable =
                hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (!reachable) {
                FSlots[hole] = std::move(FSlots[i]);
                hole = i;
            }
        }
        FSlots[hole] = TSlot();
    }

    static constexpr size_t NotFound = size_t(-1);
    size_t Mask() const { return FSlots.size() - 1; }
    QByteArrayView KeyOf(const TSlot& slot) const {
        if constexpr (KeysInValues) {
            return TKeyOf{}(slot.Value);
        } else {
            const std::string& key = FKeys[slot.Entry - 1];
            return QByteArrayView(key.data(), qsizetype(key.size()));
        }
    }

    size_t SlotOf(QByteArrayView name, size_t hash) const {
        if (FSlots.empty())
            return NotFound;
        const uint32_t tag = uint32_t(hash);
        for (size_t i = tag & Mask(); FSlots[i].Entry; i = (i + 1) & Mask())
            if (FSlots[i].Tag == tag && IrcSameName(KeyOf(FSlots[i]), name))
                return i;
        return NotFound;
    }

    size_t FreeSlotFrom(uint32_t tag) const {
        size_t i = tag & Mask();
        while (FSlots[i].Entry)
            i = (i + 1) & Mask();
        return i;
    }

    void Grow() {
        std::vector<TSlot> old =
            std::exchange(FSlots, std::vector<TSlot>(std::max<size_t>(16, FSlots.size() * 2)));
        for (TSlot& slot : old)
            if (slot.Entry)
                FSlots[FreeSlotFrom(slot.Tag)] = std::move(slot);
    }

    std::vector<TSlot> FSlots;      // a power of two in size, at most half full
    std::vector<std::string> FKeys; // names up to 15 bytes inside the string; unused with
                                    // keys in the values
    std::vector<size_t> FFree;      // places in FKeys that erased names left
    size_t FCount = 0;
};
