#pragma once
// How a stream that dropped while it played is asked for again: after pauses of 1, 2, 4 ...
// 30 s, ten tries in all; playing again starts the pauses from the first.

#include <QString>
#include <optional>
#include <vector>

class TReconnectPlan {
public:
    static std::vector<int> DefaultDelays() {
        std::vector<int> delays;
        for (int i = 0, ms = 1000; i<10; ++i, ms = ms * 2> 30000 ? 30000 : ms * 2)
            delays.push_back(ms);
        return delays;
    }

    // The pause before the next try, or none when the tries are used up.
    std::optional<int> Next() {
        if (FTries >= int(DelaysMs.size()))
            return std::nullopt;
        return DelaysMs[size_t(FTries++)];
    }
    void Reset() { FTries = 0; }
    int Tries() const { return FTries; }

    std::vector<int> DelaysMs = DefaultDelays(); // tests shorten them

    static inline const QString ReconnectingText = QStringLiteral("Reconnecting\u2026");

private:
    int FTries = 0;
};
