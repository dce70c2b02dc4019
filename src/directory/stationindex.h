#pragma once
// Finds a list's records by address and port while a list is merged into them. A flat table
// of 8-byte slots (part of the hash and the record's number) over a vector of the records: a
// lookup reads one slot and, only when the hash parts are equal, the record's own strings, so
// it costs no string of its own and few cache misses. Lookups can be announced ahead
// (Prefetch) so that the slot is in the cache when it is read.

#include <QHashFunctions>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename TRecord> class TStationIndex {
public:
    // The hash of an address and port, seeded per process so a list cannot aim at collisions.
    static size_t HashOf(QStringView address, QStringView port) {
        return qHashMulti(QHashSeed::globalSeed(), address, port);
    }

    // Makes room for `count` records without growing.
    void Reserve(size_t count) {
        FRecords.reserve(count);
        if (count * 2 > FSlots.size())
            Rehash(count * 2);
    }

    // Brings the slot a lookup of `hash` starts at into the cache.
    void Prefetch(size_t hash) const {
        if (!FSlots.empty())
            __builtin_prefetch(&FSlots[hash & FMask]);
    }

    // The record with this address and port, or null.
    TRecord* Find(QStringView address, QStringView port, size_t hash) const {
        if (FSlots.empty())
            return nullptr;
        const uint32_t tag = Tag(hash);
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            const TSlot slot = FSlots[i];
            if (slot.Number == 0)
                return nullptr;
            if (slot.Tag != tag)
                continue;
            TRecord* record = FRecords[slot.Number - 1];
            if (record->Address == address && record->Port == port)
                return record;
        }
    }

    // Adds a record not yet in the index; its address and port must stay as they are while
    // it is indexed.
    void Insert(TRecord* record, size_t hash) {
        if ((FRecords.size() + 1) * 2 > FSlots.size())
            Rehash(qMax<size_t>(64, FSlots.size() * 2));
        FRecords.push_back(record);
        Place({Tag(hash), uint32_t(FRecords.size())}, hash);
    }

private:
    struct TSlot {
        uint32_t Tag = 0;    // the hash's high bits
        uint32_t Number = 0; // 1 + the record's place in FRecords; 0: empty
    };

    static uint32_t Tag(size_t hash) { return uint32_t(uint64_t(hash) >> 32) ^ uint32_t(hash); }

    void Place(TSlot slot, size_t hash) {
        size_t i = hash & FMask;
        while (FSlots[i].Number != 0)
            i = (i + 1) & FMask;
        FSlots[i] = slot;
    }

    void Rehash(size_t atLeast) {
        size_t size = 64;
        while (size < atLeast)
            size *= 2;
        FSlots.assign(size, TSlot{});
        FMask = size - 1;
        for (size_t n = 0; n < FRecords.size(); ++n) {
            const size_t hash = HashOf(FRecords[n]->Address, FRecords[n]->Port);
            Place({Tag(hash), uint32_t(n + 1)}, hash);
        }
    }

    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    std::vector<TRecord*> FRecords;
};
