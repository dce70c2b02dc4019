#pragma once
// A table keyed by IRC names (UTF-8 bytes, a-z matching A-Z). The registry looks up a name or
// two on every received line, so the table is laid out for the cache: a compact index (open
// addressing, linear probing, 8 bytes a slot holding part of the hash) over an array of entries
// that keep short names inline. A lookup nearly always reads one index slot and one entry.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

bool IrcSameName(QByteArrayView a, QByteArrayView b);
size_t IrcNameHash(QByteArrayView name);

template <typename T> class TIrcNameTable {
public:
    // Every operation takes the name's hash too, for callers that use one name more than once.
    static size_t HashOf(QByteArrayView name) { return IrcNameHash(name); }

    T* Find(QByteArrayView name) { return Find(name, HashOf(name)); }
    T* Find(QByteArrayView name, size_t hash) {
        const size_t slot = SlotOf(name, hash);
        return slot == NotFound ? nullptr : &FEntries[EntryAt(slot)].Value;
    }
    const T* Find(QByteArrayView name) const {
        return const_cast<TIrcNameTable*>(this)->Find(name);
    }

    // Stores the value under the name (the spelling given); one already there is replaced.
    // Values may move on an insert: pointers from Find do not outlive one.
    T& Insert(QByteArrayView name, T value) { return Insert(name, HashOf(name), std::move(value)); }
    T& Insert(QByteArrayView name, size_t hash, T value) {
        if (const size_t slot = SlotOf(name, hash); slot != NotFound) {
            TEntry& entry = FEntries[EntryAt(slot)];
            entry.Key.assign(name.data(), size_t(name.size()));
            entry.Value = std::move(value);
            return entry.Value;
        }
        if ((FCount + 1) * 2 > FSlots.size())
            Grow();
        size_t entry = FEntries.size();
        if (FFree.empty()) {
            FEntries.emplace_back();
        } else {
            entry = FFree.back();
            FFree.pop_back();
        }
        TEntry& e = FEntries[entry];
        e.Key.assign(name.data(), size_t(name.size()));
        e.Value = std::move(value);
        e.Hash = hash;
        e.Used = true;
        Place(hash, entry);
        ++FCount;
        return e.Value;
    }

    bool Erase(QByteArrayView name) { return Erase(name, HashOf(name)); }
    bool Erase(QByteArrayView name, size_t hash) {
        const size_t at = SlotOf(name, hash);
        if (at == NotFound)
            return false;
        const size_t entry = EntryAt(at);
        // Backward-shift deletion: slots after the hole that would no longer be reached from
        // their home slot move into it, so no tombstones pile up.
        size_t hole = at;
        for (size_t i = (hole + 1) & Mask(); FSlots[i]; i = (i + 1) & Mask()) {
            const size_t home = Home(FSlots[i]);
            const bool reachable =
                hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (!reachable) {
                FSlots[hole] = FSlots[i];
                hole = i;
            }
        }
        FSlots[hole] = 0;
        // The entry stays where it is, free for the next insert (a rename erases and inserts:
        // the new name lands where the old one was, still in the cache).
        TEntry& e = FEntries[entry];
        e.Value = T{};
        e.Used = false;
        FFree.push_back(entry);
        --FCount;
        return true;
    }

    size_t size() const { return FCount; }
    void clear() {
        FSlots.clear();
        FEntries.clear();
        FFree.clear();
        FCount = 0;
    }

    // Calls f(name, value) for every entry; the table must not change meanwhile.
    template <typename F> void ForEach(F&& f) {
        for (TEntry& entry : FEntries)
            if (entry.Used)
                f(QByteArrayView(entry.Key.data(), qsizetype(entry.Key.size())), entry.Value);
    }
    template <typename F> void ForEach(F&& f) const {
        for (const TEntry& entry : FEntries)
            if (entry.Used)
                f(QByteArrayView(entry.Key.data(), qsizetype(entry.Key.size())), entry.Value);
    }

private:
    struct TEntry {
        std::string Key; // names up to 15 bytes are kept inside the entry
        T Value{};
        size_t Hash = 0;
        bool Used = false;
    };

    // A slot: 0 when free; else the hash's low 32 bits (which hold the home position too) and
    // the entry's index plus one.
    static constexpr size_t NotFound = size_t(-1);
    static uint64_t SlotValue(size_t hash, size_t entry) {
        return uint64_t(uint32_t(hash)) << 32 | uint64_t(entry + 1);
    }
    size_t EntryAt(size_t slot) const { return size_t(uint32_t(FSlots[slot])) - 1; }
    size_t Home(uint64_t slot) const { return size_t(slot >> 32) & Mask(); }
    size_t Mask() const { return FSlots.size() - 1; }

    size_t SlotOf(QByteArrayView name, size_t hash) const {
        if (FSlots.empty())
            return NotFound;
        const uint32_t tag = uint32_t(hash);
        for (size_t i = hash & Mask(); FSlots[i]; i = (i + 1) & Mask())
            if (uint32_t(FSlots[i] >> 32) == tag) {
                const std::string& key = FEntries[EntryAt(i)].Key;
                if (IrcSameName(QByteArrayView(key.data(), qsizetype(key.size())), name))
                    return i;
            }
        return NotFound;
    }

    void Place(size_t hash, size_t entry) {
        size_t i = hash & Mask();
        while (FSlots[i])
            i = (i + 1) & Mask();
        FSlots[i] = SlotValue(hash, entry);
    }

    void Grow() {
        FSlots.assign(std::max<size_t>(16, FSlots.size() * 2), 0);
        for (size_t e = 0; e < FEntries.size(); ++e)
            if (FEntries[e].Used)
                Place(FEntries[e].Hash, e);
    }

    std::vector<uint64_t> FSlots; // a power of two in size, at most half full
    std::vector<TEntry> FEntries; // in no particular order; erased ones wait in FFree
    std::vector<size_t> FFree;
    size_t FCount = 0;
};
