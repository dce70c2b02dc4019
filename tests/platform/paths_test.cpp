/*
 * Checks where the program keeps its files. ChooseDataDir uses the program's folder when it is
 * writable and not inside a build tree; otherwise it uses the given user folder, creating it if
 * needed. RegistryFile and InstanceSocket follow XDG_CONFIG_HOME and XDG_RUNTIME_DIR.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Paths, DataFilesLieBesideTheProgramWhenItsFolderIsWritable) {
    QTemporaryDir dir;
    const QString program = dir.filePath("bin"), xdg = dir.filePath("xdg/sonavire");
    QDir().mkpath(program);
    // When the program's folder is used, the user folder is not even created.
    EXPECT_EQ(Paths::ChooseDataDir(program, xdg), program);
    EXPECT_FALSE(QDir(xdg).exists());

    // A folder nobody may write to (root may write anywhere: use one that is not a folder).
    const QString notAFolder = dir.filePath("file");
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(Paths::ChooseDataDir(notAFolder, xdg), xdg);
    EXPECT_TRUE(QDir(xdg).exists());
    // An empty program folder is treated like an unusable one.
    EXPECT_EQ(Paths::ChooseDataDir("", xdg), xdg);

    // A program inside a build tree keeps its data in the user's data folder.
    const QString build = dir.filePath("build"), built = dir.filePath("build/src");
    QDir().mkpath(built);
    QFile cache(build + "/CMakeCache.txt");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    // Both the build root, where CMakeCache.txt sits, and a folder below it count as inside the
    // build tree.
    EXPECT_EQ(Paths::ChooseDataDir(built, xdg), xdg);
    EXPECT_EQ(Paths::ChooseDataDir(build, xdg), xdg);
}

TEST(Paths, SettingsAndInstanceFollowTheXdgFolders) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("cfg").toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    EXPECT_EQ(Paths::RegistryFile(), dir.filePath("cfg") + "/sonavire/registry.ini");
    EXPECT_EQ(Paths::InstanceSocket(), dir.path() + "/sonavire.instance");
    // A runtime folder that does not exist makes the socket name carry the user id instead.
    qputenv("XDG_RUNTIME_DIR", dir.filePath("missing").toUtf8());
    EXPECT_TRUE(Paths::InstanceSocket().endsWith(QString("/sonavire-%1.instance").arg(getuid())));
    // Unset, so later tests in the same process do not inherit these folders.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
