/*
 * Resolves file locations from XDG environment variables, the home folder and the executable's
 * folder. EnvDir provides the XDG bases with their home-relative defaults. ChooseDataDir picks
 * between a portable program folder and the XDG data folder, using a real write probe and a
 * build-tree check. InstanceSocket prefers the runtime folder and otherwise falls back to a
 * per-user name in the temporary folder.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <unistd.h>

namespace {

QString EnvDir(const char* name, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(name);
    // An empty or relative value is ignored, so XDG_CONFIG_HOME="cfg" still yields ~/.config.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + "/" + fallbackBelowHome;
}

bool IsWritableDir(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // QFileInfo::isWritable looks at mode bits only; a real probe also sees read-only mounts.
    QTemporaryFile probe(dir + "/.sonavire-write-probe-XXXXXX");
    // The probe file is removed again when `probe` goes out of scope, since QTemporaryFile
    // auto-removes it by default.
    return probe.open();
}

// A folder inside a CMake build tree holds a program being developed, not an installation.
bool IsInBuildTree(const QString& dir) {
    // Walks up from `dir` until a CMakeCache.txt is found, or until cdUp fails at the root of the
    // filesystem.
    for (QDir d(dir);;) {
        if (QFileInfo::exists(d.filePath("CMakeCache.txt")))
            return true;
        if (!d.cdUp())
            return false;
    }
}

} // namespace

namespace Paths {

QString RegistryFile() {
    return EnvDir("XDG_CONFIG_HOME", ".config") + "/sonavire/registry.ini";
}

QString ChooseDataDir(const QString& programDir, const QString& xdgDataDir) {
    // An empty programDir, as when no application object exists, fails the write test and leads to
    // the XDG folder.
    if (IsWritableDir(programDir) && !IsInBuildTree(programDir))
        return programDir;
    // The result of mkpath is not checked, and the path is returned either way.
    QDir().mkpath(xdgDataDir);
    return xdgDataDir;
}

QString DataDir() {
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return ChooseDataDir(programDir, EnvDir("XDG_DATA_HOME", ".local/share") + "/sonavire");
}

QStringList SkinDirs() {
    QStringList dirs{DataDir() + "/skins"};
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + "/../share/sonavire/skins";
    return dirs;
}

QString InstanceSocket() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + "/sonavire.instance";
    // The uid in the name keeps users apart in the shared temporary folder.
    return QDir::tempPath() + "/sonavire-" + QString::number(getuid()) + ".instance";
}

} // namespace Paths
