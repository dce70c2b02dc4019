#pragma once
// Collects trace lines while it lives, as the debug console would receive them.

#include "core/trace.h"

#include <QStringList>

struct TConsoleCapture : IConsoleSink {
    QStringList Lines[4];
    TConsoleCapture() { SetConsoleSink(this); }
    ~TConsoleCapture() override { SetConsoleSink(nullptr); }
    void Write(const QString& text, int channel) override {
        Lines[channel == 2 || channel == 3 ? channel : 1] << text;
    }
};
