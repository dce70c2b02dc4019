#pragma once
// Free-resource figures of the host (system, user, graphics), as percentages. Platforms
// without such figures answer 100 for each; the probe is an interface so tests can inject one.

#include <cstdint>

struct TResourceFigures {
    uint16_t System = 100;
    uint16_t User = 100;
    uint16_t GDI = 100;
};

class IResourceProbe {
public:
    virtual ~IResourceProbe() = default;
    virtual TResourceFigures GetSystemResources() const = 0;
};

// The probe of this platform: no such figures exist here, so all three are 100.
class TPlatformResourceProbe : public IResourceProbe {
public:
    TResourceFigures GetSystemResources() const override { return {}; }
};

// 20 % or less in any one category counts as low.
inline bool ResourcesLow(const TResourceFigures& r) {
    return r.System <= 20 || r.User <= 20 || r.GDI <= 20;
}
