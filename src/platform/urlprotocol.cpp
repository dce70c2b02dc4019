/*
 * Registers the launch link scheme for the current user. It writes a desktop entry into the
 * applications directory and names that entry as the scheme's handler in mimeapps.list.
 * StoredVersion reads the key version out of an existing entry, and the entry is rewritten only
 * when none can be opened or its version is below LaunchProtocolKeyVersion. Each step taken is
 * recorded in Trace. The short overload derives both directories from the XDG variables, falling
 * back to their usual places under the home directory.
 */
#include "urlprotocol.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {
const char* const EntryName = "sonavire-launch.desktop";

// Returns -1 when the entry cannot be opened, 0 when it has no version line or the number does not
// parse, and otherwise the number.
int StoredVersion(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("X-Sonavire-Key-Version=")) {
            bool ok = false;
            // 23 is the length of the prefix matched above, so mid starts at the digits; a line
            // ending in "=2" gives 2.
            const int v = line.mid(23).trimmed().toInt(&ok);
            return ok ? v : 0;
        }
    return 0;
}
} // namespace

TProtocolRegistration RegisterLaunchProtocol(const QString& program, const QString& applicationsDir,
                                             const QString& configDir) {
    TProtocolRegistration r;
    const QString entry = applicationsDir + "/" + EntryName;
    const int version = StoredVersion(entry);
    // An entry that cannot be opened (-1) goes straight to writing, and version 0 counts as older.
    if (version >= 0) {
        r.Trace << "Found Sonavire key";
        if (version >= LaunchProtocolKeyVersion) {
            r.Trace << "Sonavire key was current";
            // Written stays false on this path, so the caller sees that nothing new was
            // registered.
            return r;
        }
        r.Trace << "Found older version of the key: " + QString::number(version);
    }
    r.Trace << "Creating Key version: " + QString::number(LaunchProtocolKeyVersion);
    QDir().mkpath(applicationsDir);
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry in place.
    QSaveFile f(entry);
    if (!f.open(QIODevice::WriteOnly))
        return r;
    QString quoted = program;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: a\b"c becomes a\\b\"c.
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    f.write(QString("[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=URL: Sonavire Launch Protocol\n"
                    "Exec=\"%1\" %u\n"
                    "Icon=sonavire\n"
                    "NoDisplay=true\n"
                    "MimeType=x-scheme-handler/sonavire;\n"
                    "X-Sonavire-Key-Version=%2\n")
                .arg(quoted)
                .arg(LaunchProtocolKeyVersion)
                .toUtf8());
    // When the commit fails, Written stays false and mimeapps.list is not touched.
    if (!f.commit())
        return r;
    // Name the entry as the handler of the scheme, keeping the user's other choices.
    QDir().mkpath(configDir);
    const QString mimeapps = configDir + "/mimeapps.list";
    QStringList lines;
    QFile in(mimeapps);
    if (in.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(in.readAll()).split('\n');
    in.close();
    // Every earlier handler line for the scheme is dropped wherever it stood, so exactly one
    // remains after the insert below.
    lines.removeIf([](const QString& l) { return l.startsWith("x-scheme-handler/sonavire="); });
    qsizetype section = lines.indexOf("[Default Applications]");
    if (section < 0) {
        if (!lines.isEmpty() && !lines.last().isEmpty())
            lines << "";
        lines << "[Default Applications]";
        section = lines.size() - 1;
    }
    lines.insert(section + 1, QString("x-scheme-handler/sonavire=") + EntryName);
    QSaveFile out(mimeapps);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(lines.join('\n').toUtf8());
        // A file read with a trailing newline splits into a last empty element, and the join
        // already ends in a newline; otherwise one is added here.
        if (!lines.last().isEmpty())
            out.write("\n");
        out.commit();
    }
    // Written reflects the desktop entry's commit; whether mimeapps.list was saved does not change
    // it.
    r.Written = true;
    return r;
}

TProtocolRegistration RegisterLaunchProtocol(const QString& program) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    return RegisterLaunchProtocol(program, data + "/applications", config);
}
