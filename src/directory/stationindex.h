#pragma once
// Finds a list's records by address and port while a list is merged into them. A flat table
// of (hash, record) pairs: a lookup reads one slot and, only when the hashes are equal, the
// record's own strings, so it costs no string of its own and few cache misses.

#include <QHashFunctions>
#include <QStringView>
#include <cstddef>
#include <vector>

template <typename TRecord> class TStationIndex {
public:
    // The hash of an address and port, seeded per process so a list cannot aim at collisions.
    static size_t HashOf(QStringView address, QStringView port) {
        return qHashMulti(QHashSeed::globalSeed(), address, port);
    }

    // Makes room for `count` records without growing.
    void Reserve(size_t count) {
        if (count * 2 > FSlots.size())
            Rehash(count * 2);
    }

    // The record with this address and port, or null.
    TRecord* Find(QStringView address, QStringView port, size_t hash) const {
        if (FSlots.empty())
            return nullptr;
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (!slot.Record)
                return nullptr;
            if (slot.Hash == hash && slot.Record->Address == address && slot.Record->Port == port)
                return slot.Record;
        }
    }

    // Adds a record not yet in the index; its address and port must stay as they are while
    // it is indexed.
    void Insert(TRecord* record, size_t hash) {
        if ((FCount + 1) * 2 > FSlots.size())
            Rehash(qMax<size_t>(64, FSlots.size() * 2));
        Place({hash, record});
        ++FCount;
    }

private:
    struct TSlot {
        size_t Hash = 0;
        TRecord* Record = nullptr;
    };

    void Place(TSlot slot) {
        size_t i = slot.Hash & FMask;
        while (FSlots[i].Record)
            i = (i + 1) & FMask;
        FSlots[i] = slot;
    }

    void Rehash(size_t atLeast) {
        size_t size = 64;
        while (size < atLeast)
            size *= 2;
        std::vector<TSlot> old = std::move(FSlots);
        FSlots.assign(size, TSlot{});
        FMask = size - 1;
        for (const TSlot& slot : old)
            if (slot.Record)
                Place(slot);
    }

    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    size_t FCount = 0;
};
