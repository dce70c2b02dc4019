#pragma once
// The wait before the next try to reach something that went away: from the first wait,
// doubling after each failed try up to the last, and back to the first after a success.

#include <algorithm>

class TBackoff {
public:
    TBackoff(int firstMs, int lastMs) : FirstMs(firstMs), LastMs(lastMs), FNextMs(firstMs) {}

    // The wait before this try; the one after it is twice as long.
    int Next() {
        const int wait = FNextMs;
        FNextMs = std::min(LastMs, std::max(1, FNextMs) * 2);
        return wait;
    }
    // What Next() gives now.
    int Peek() const { return FNextMs; }
    void Reset() { FNextMs = FirstMs; }

    int FirstMs, LastMs;

private:
    int FNextMs;
};
