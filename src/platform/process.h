#pragma once
// Starting external programs.

#include <QString>
#include <cstdint>

// Starts `commandLine` (program and arguments, shell-style quoting); `application`, when not
// empty, names the program to run and the command line's first word is only its name.
// With `wait`: waits for the end and returns the exit code. Without: returns the process id.
// Throws EError "Failed to execute program.  Error Code %d" when it cannot start.
// `showCommand` is kept for callers that pass one; windows of a started program are the
// desktop's business here.
int64_t RunProgram(const QString& application, const QString& commandLine, int showCommand,
                   bool wait);
int64_t RunProgramDetached(const QString& application, const QString& commandLine, int showCommand,
                           bool wait);
