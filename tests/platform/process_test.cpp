/*
 * Checks running external programs. The waiting form returns the exit code, the detached form
 * returns a positive process id, and a command that cannot start throws EError.
 */
#include "core/error.h"
#include "platform/process.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

TEST(RunProgram, WaitReturnsTheExitCode) {
    EXPECT_EQ(RunProgram("", "sh -c \"exit 7\"", 0, true), 7);
    // When a program path is given, /bin/sh runs and the first word of the command line serves
    // only as its name.
    EXPECT_EQ(RunProgram("/bin/sh", "ignored-name -c \"exit 3\"", 0, true), 3);
}

TEST(RunProgram, DetachedReturnsAProcessId) {
    QTemporaryDir dir;
    const QString flag = dir.filePath("ran");
    const int64_t pid = RunProgramDetached("", "touch " + flag, 0, false);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(flag); }, 5000));
}

TEST(RunProgram, AProgramThatCannotStartRaisesTheError) {
    // Covers an absolute path that does not exist, a bare name that matches no program, and an
    // empty command.
    for (const char* cmd : {"/nonexistent/player --x", "no-such-program-anywhere", ""}) {
        try {
            RunProgram("", cmd, 0, false);
            FAIL() << cmd;
        } catch (const EError& e) {
            EXPECT_TRUE(e.Message().startsWith("Failed to execute program.  Error Code "))
                << e.Message().toStdString();
        }
    }
}

} // namespace
