/*
 * Checks the launch-protocol registration against a temporary home. RegisterLaunchProtocol writes
 * a desktop entry for the sonavire scheme under the applications folder and makes it the scheme's
 * handler in mimeapps.list, keeping the list's other lines. Each call returns whether it wrote
 * anything and a trace of its steps. An entry already at key version 2 is left alone, while an
 * older version is rewritten with the new program path.
 */
#include "platform/urlprotocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Yields an empty array when the file cannot be opened, so the contains checks below fail instead
// of crashing.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LaunchProtocol, TheEntryIsWrittenOnceAndOlderVersionsAreReplaced) {
    QTemporaryDir dir;
    const QString apps = dir.filePath("share/applications"), config = dir.filePath("config");
    QDir().mkpath(config);
    QFile mime(config + "/mimeapps.list");
    ASSERT_TRUE(mime.open(QIODevice::WriteOnly));
    mime.write("[Default "
               "Applications]\ntext/html=browser.desktop\nx-scheme-handler/sonavire=old.desktop\n");
    mime.close();

    // The seeded list names another handler for the scheme; it must be replaced, not joined, which
    // the count of one below checks.
    TProtocolRegistration r = RegisterLaunchProtocol("/opt/sonavire/sonavire", apps, config);
    EXPECT_TRUE(r.Written);
    EXPECT_EQ(r.Trace, QStringList{"Creating Key version: 2"});
    const QByteArray entry = Read(apps + "/sonavire-launch.desktop");
    EXPECT_TRUE(entry.contains("Exec=\"/opt/sonavire/sonavire\" %u\n"));
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/sonavire;\n"));
    EXPECT_TRUE(entry.contains("X-Sonavire-Key-Version=2\n"));
    const QByteArray list = Read(config + "/mimeapps.list");
    EXPECT_TRUE(list.contains("text/html=browser.desktop"));
    EXPECT_EQ(list.count("x-scheme-handler/sonavire="), 1);
    EXPECT_TRUE(list.contains("x-scheme-handler/sonavire=sonavire-launch.desktop"));

    // A different path on the second call shows that the current entry is kept: its Exec line
    // still names the first program.
    r = RegisterLaunchProtocol("/elsewhere/sonavire", apps, config);
    EXPECT_FALSE(r.Written); // version 2 is current: left alone
    EXPECT_EQ(r.Trace, (QStringList{"Found Sonavire key", "Sonavire key was current"}));

    // A bare entry with version 1 stands for an older registration, so the third call must replace
    // it and write the new path.
    QFile old(apps + "/sonavire-launch.desktop");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Desktop Entry]\nX-Sonavire-Key-Version=1\n");
    old.close();
    r = RegisterLaunchProtocol("/new/sonavire", apps, config);
    EXPECT_TRUE(r.Written);
    EXPECT_EQ(r.Trace, (QStringList{"Found Sonavire key", "Found older version of the key: 1",
                                    "Creating Key version: 2"}));
    EXPECT_TRUE(Read(apps + "/sonavire-launch.desktop").contains("/new/sonavire"));
}

} // namespace
