#pragma once
// The spread every benchmark prints for repeated measurements: min, median, p90 and max.

#include <algorithm>
#include <cstdio>
#include <vector>

struct TBenchStats {
    size_t Count = 0;
    double Min = 0, Median = 0, P90 = 0, Max = 0;
};

inline TBenchStats StatsOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.size(), values.front(), values[values.size() / 2],
            values[values.size() * 9 / 10], values.back()};
}

// One line: the name, how many measurements, then min, median (p90 when asked) and max.
inline void PrintStats(const char* name, const std::vector<double>& values, const char* unit = "ms",
                       bool withP90 = false) {
    if (values.empty()) {
        std::printf("%-40s no measurements\n", name);
        return;
    }
    const TBenchStats s = StatsOf(values);
    if (withP90)
        std::printf("%-40s n=%-4zu min %9.2f  median %9.2f  p90 %9.2f  max %9.2f %s\n", name,
                    s.Count, s.Min, s.Median, s.P90, s.Max, unit);
    else
        std::printf("%-40s n=%-4zu min %9.2f  median %9.2f  max %9.2f %s\n", name, s.Count, s.Min,
                    s.Median, s.Max, unit);
}
