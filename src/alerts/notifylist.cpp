/*
 * Reads and writes the notification options as registry strings under the notification key, loads
 * and saves the notify list as UTF-8 text with one entry per line, and decides whether a song line
 * should raise an alert. Read falls back to defaults for absent values, and Write stores all four
 * values through one batch. AlertFor combines the list, the options and the bit rate, so the list
 * must be filled by Load or SetEntries before Match can find anything.
 */
#include "notifylist.h"

#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QSaveFile>

namespace {
const QString NotifyName = QStringLiteral("NotifyCheckBox_Checked");
const QString PlayableName = QStringLiteral("BitratePlayable_Checked");
const QString AllName = QStringLiteral("BitrateAll_Checked");
const QString DesktopName = QStringLiteral("DesktopNotify_Checked");

// A value counts as on only when it is "true" in any case, so "True" gives true and "yes" gives
// false; only a missing value gives the fallback.
bool ReadBool(const TRegistry& registry, const QString& name, bool fallback) {
    const auto value = registry.ReadString(RegKeys::Notification, name);
    return value ? value->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 : fallback;
}
} // namespace

TNotifyOptions TNotifyOptions::Read(const TRegistry& registry) {
    TNotifyOptions options;
    options.Notify = ReadBool(registry, NotifyName, true);
    options.BitratePlayable = ReadBool(registry, PlayableName, true);
    options.DesktopNotify = ReadBool(registry, DesktopName, false);
    // The two bit-rate options are radio buttons: "all" on means "playable" off.
    if (registry.ValueExists(RegKeys::Notification, AllName) &&
        !registry.ValueExists(RegKeys::Notification, PlayableName))
        options.BitratePlayable = !ReadBool(registry, AllName, false);
    // BitrateAll is read only when BitratePlayable is absent, so a stored playable value wins over
    // a conflicting "all" value.
    return options;
}

bool TNotifyOptions::Write(TRegistry& registry) const {
    // The capitalised words read back correctly because ReadBool compares without regard to case.
    const auto text = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    TRegistry::Batch batch(registry);
    registry.WriteString(RegKeys::Notification, NotifyName, text(Notify));
    registry.WriteString(RegKeys::Notification, PlayableName, text(BitratePlayable));
    // "All" is stored as the opposite of "playable", so the two radio-button values never disagree
    // on disk.
    registry.WriteString(RegKeys::Notification, AllName, text(!BitratePlayable));
    registry.WriteString(RegKeys::Notification, DesktopName, text(DesktopNotify));
    // The result is what the batch's Commit reports; the outcomes of the single writes are not
    // checked here.
    return batch.Commit();
}

bool TNotifyList::Load(QString* error) {
    // Clearing first means a missing or unreadable file leaves an empty list rather than the old
    // entries.
    FEntries.clear();
    QFile file(FFilePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // Splitting on LF and chopping a trailing CR accepts both LF and CR LF files, and the empty
    // piece after a final line break is dropped as a blank line.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // An empty entry would match every song; the dialog never makes one.
        if (!line.isEmpty())
            FEntries << line;
    }
    return true;
}

bool TNotifyList::Save(QString* error) const {
    QSaveFile file(FFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray data;
    for (const QString& entry : FEntries)
        data += entry.toUtf8() + "\r\n";
    // A short write or a failed commit returns false with the file's error text, and without a
    // commit QSaveFile leaves the old file as it was.
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// This is a substring test without regard to case: the entry "beat" matches "The Beatles - Help".
std::optional<QString> TNotifyList::Match(const QString& song) const {
    const QString lowerSong = song.toLower();
    for (const QString& entry : FEntries)
        if (lowerSong.contains(entry.toLower()))
            return entry;
    return std::nullopt;
}

bool TNotifyList::Holds(const QStringList& entries, const QString& text) {
    return entries.contains(text, Qt::CaseInsensitive);
}

std::optional<QString> AlertFor(const TNotifyList& list, const TNotifyOptions& options,
                                const QString& song, int bitrate, int capacity) {
    // No alert when the list is empty, notifications are off, or the line has no song.
    if (list.Entries().isEmpty() || !options.Notify || song.isEmpty())
        return std::nullopt;
    const auto entry = list.Match(song);
    // The bit-rate check applies only with BitratePlayable on: bitrate 128 with capacity 56 gives
    // nothing, but the same line alerts with the option off. A bitrate equal to the capacity still
    // alerts.
    if (!entry || (bitrate > capacity && options.BitratePlayable))
        return std::nullopt;
    return entry;
}
