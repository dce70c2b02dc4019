#pragma once
// A table keyed by IRC names (UTF-8 bytes, a-z matching A-Z): open addressing with linear
// probing and the hash kept in each slot, so a lookup costs one hash of the asked name and,
// nearly always, one comparison. The registry looks up a name or two on every received line.

#include <QByteArray>
#include <QByteArrayView>
#include <utility>
#include <vector>

bool IrcSameName(QByteArrayView a, QByteArrayView b);
size_t IrcNameHash(QByteArrayView name);

template <typename T> class TIrcNameTable {
public:
    T* Find(QByteArrayView name) {
        const qsizetype i = IndexOf(name, IrcNameHash(name));
        return i < 0 ? nullptr : &FSlots[size_t(i)].Value;
    }
    const T* Find(QByteArrayView name) const {
        return const_cast<TIrcNameTable*>(this)->Find(name);
    }

    // Stores the value under the name (the spelling given); one already there is replaced.
    T& Insert(const QByteArray& name, T value) {
        const size_t hash = IrcNameHash(name);
        if (const qsizetype i = IndexOf(name, hash); i >= 0) {
            TSlot& slot = FSlots[size_t(i)];
            slot.Key = name;
            slot.Value = std::move(value);
            return slot.Value;
        }
        if ((FCount + 1) * 2 > FSlots.size())
            Grow();
        size_t i = hash & Mask();
        while (FSlots[i].Used)
            i = (i + 1) & Mask();
        FSlots[i] = {hash, name, std::move(value), true};
        ++FCount;
        return FSlots[i].Value;
    }

    bool Erase(QByteArrayView name) {
        const qsizetype at = IndexOf(name, IrcNameHash(name));
        if (at < 0)
            return false;
        // Backward-shift deletion: entries after the hole that would no longer be reached
        // from their home slot move into it, so no tombstones pile up.
        size_t hole = size_t(at);
        for (size_t i = (hole + 1) & Mask(); FSlots[i].Used; i = (i + 1) & Mask()) {
            const size_t home = FSlots[i].Hash & Mask();
            const bool reachable =
                hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (!reachable) {
                FSlots[hole] = std::move(FSlots[i]);
                hole = i;
            }
        }
        FSlots[hole] = TSlot();
        --FCount;
        return true;
    }

    size_t size() const { return FCount; }
    void clear() {
        FSlots.clear();
        FCount = 0;
    }

    // Calls f(name, value) for every entry; the table must not change meanwhile.
    template <typename F> void ForEach(F&& f) {
        for (TSlot& slot : FSlots)
            if (slot.Used)
                f(slot.Key, slot.Value);
    }
    template <typename F> void ForEach(F&& f) const {
        for (const TSlot& slot : FSlots)
            if (slot.Used)
                f(slot.Key, slot.Value);
    }

private:
    struct TSlot {
        size_t Hash = 0;
        QByteArray Key;
        T Value{};
        bool Used = false;
    };

    size_t Mask() const { return FSlots.size() - 1; }

    qsizetype IndexOf(QByteArrayView name, size_t hash) const {
        if (FSlots.empty())
            return -1;
        for (size_t i = hash & Mask(); FSlots[i].Used; i = (i + 1) & Mask())
            if (FSlots[i].Hash == hash && IrcSameName(FSlots[i].Key, name))
                return qsizetype(i);
        return -1;
    }

    void Grow() {
        std::vector<TSlot> old =
            std::exchange(FSlots, std::vector<TSlot>(std::max<size_t>(16, FSlots.size() * 2)));
        for (TSlot& slot : old)
            if (slot.Used) {
                size_t i = slot.Hash & Mask();
                while (FSlots[i].Used)
                    i = (i + 1) & Mask();
                FSlots[i] = std::move(slot);
            }
    }

    std::vector<TSlot> FSlots; // a power of two in size, at most half full
    size_t FCount = 0;
};
