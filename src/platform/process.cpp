/*
 * Starts external programs with QProcess from a shell-style command line. RunProgram splits the
 * line and resolves a name without a slash through PATH. It checks that the file is executable,
 * then either waits and returns the exit code or starts the program detached and returns its id.
 * Every failure throws EError with an errno-style code.
 */
#include "process.h"

#include "core/error.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

namespace {

[[noreturn]] void Fail(int code) {
    throw EError(QString("Failed to execute program.  Error Code %1").arg(code));
}

} // namespace

int64_t RunProgram(const QString& application, const QString& commandLine, int, bool wait) {
    QStringList words = QProcess::splitCommand(commandLine);
    QString program = application;
    if (program.isEmpty()) {
        // With neither an application nor any word there is nothing to run, which is reported as
        // ENOENT.
        if (words.isEmpty())
            Fail(ENOENT);
        program = words.first();
    }
    // The first word is dropped even when `application` is given, since there it only names the
    // program.
    if (!words.isEmpty())
        words.removeFirst(); // the program's own name
    const QString resolved =
        program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty() || !QFileInfo(resolved).isExecutable())
        Fail(resolved.isEmpty() || !QFileInfo::exists(resolved) ? ENOENT : EACCES);
    if (wait) {
        QProcess process;
        process.start(resolved, words);
        // A -1 timeout waits as long as needed. Only a failure to start throws, as ENOEXEC.
        if (!process.waitForStarted(-1))
            Fail(ENOEXEC);
        process.waitForFinished(-1);
        return process.exitCode();
    }
    qint64 pid = 0;
    // On success the detached process's id is written to pid.
    if (!QProcess::startDetached(resolved, words, QString(), &pid))
        Fail(ENOEXEC);
    return pid;
}

int64_t RunProgramDetached(const QString& application, const QString& commandLine, int showCommand,
                           bool wait) {
    // A detached start holds no handle of the process, so both forms are the same here.
    return RunProgram(application, commandLine, showCommand, wait);
}
