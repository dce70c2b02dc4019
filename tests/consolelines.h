#pragma once
// Collects what is written to the debug console while it lives, for tests that check what a
// user or developer is told there.

#include "core/trace.h"

#include <QStringList>

class TConsoleLines : public IConsoleSink {
public:
    TConsoleLines() { SetConsoleSink(this); }
    ~TConsoleLines() override { SetConsoleSink(nullptr); }
    TConsoleLines(const TConsoleLines&) = delete;
    TConsoleLines& operator=(const TConsoleLines&) = delete;
    void Write(const QString& text, int) override { Lines << text; }
    bool Has(const QString& part) const {
        for (const QString& l : Lines)
            if (l.contains(part))
                return true;
        return false;
    }
    QStringList Lines;
};
