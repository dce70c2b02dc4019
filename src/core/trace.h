#pragma once
// The program-wide trace entry points. Lines reach the debug console when one exists;
// otherwise every call does nothing.

#include <QString>
#include <QStringList>

enum TTraceChannel { GenOut = 1, ErrOut = 2, PerfOut = 3 };

// What the debug console offers to writers.
class IConsoleSink {
public:
    virtual ~IConsoleSink() = default;
    virtual void Write(const QString& text, int channel) = 0;
};

// The console registers itself here when created and clears the reference when destroyed.
void SetConsoleSink(IConsoleSink* sink);
IConsoleSink* ConsoleSink();

void ConsoleWrite(const QString& text, int channel);
inline void Trace(const QString& text) {
    ConsoleWrite(text, GenOut);
}

// Someone who takes the words of a command typed into the debug console.
class ICommandListener {
public:
    virtual ~ICommandListener() = default;
    virtual void ConsoleCommand(const QStringList& words) = 0;
};

// Cuts a command line at every single blank: two blanks give an empty word, an empty line
// gives one empty word.
QStringList SplitCommandLine(const QString& line);
