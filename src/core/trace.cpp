#include "trace.h"

namespace {
IConsoleSink* GConsole = nullptr; // the debug console, when started with the console switch
}

void SetConsoleSink(IConsoleSink* sink) {
    GConsole = sink;
}
IConsoleSink* ConsoleSink() {
    return GConsole;
}

void ConsoleWrite(const QString& text, int channel) {
    if (GConsole)
        GConsole->Write(text, channel);
}

QStringList SplitCommandLine(const QString& line) {
    return line.split(' ');
}
