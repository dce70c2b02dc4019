#pragma once
// The user's notify list (songs or artists to be alerted about), its file and its options.

#include <QString>
#include <QStringList>
#include <optional>

class TRegistry;

// The options of the notification dialog, kept under the notification key.
struct TNotifyOptions {
    bool Notify = true;          // NotifyCheckBox_Checked
    bool BitratePlayable = true; // BitratePlayable_Checked; BitrateAll_Checked is its opposite
    bool DesktopNotify = false;  // DesktopNotify_Checked: alerts also as desktop notifications

    static TNotifyOptions Read(const TRegistry& registry);
    bool Write(TRegistry& registry) const;
    bool operator==(const TNotifyOptions&) const = default;
};

class TNotifyList {
public:
    explicit TNotifyList(QString filePath) : FFilePath(std::move(filePath)) {}

    const QString& FilePath() const { return FFilePath; }
    const QStringList& Entries() const { return FEntries; }
    void SetEntries(QStringList entries) { FEntries = std::move(entries); }

    // Reads the file, one entry per line; a missing file is an empty list. False (with the
    // reason) when the file exists and cannot be read.
    bool Load(QString* error = nullptr);
    // Writes the whole list, lines ending in CR LF, through a temporary file that replaces the
    // old one only once it is complete.
    bool Save(QString* error = nullptr) const;

    // The first entry (in list order) found in the song, both in lower case.
    std::optional<QString> Match(const QString& song) const;

    // Entries shorter than this get the "short or common words" question.
    static constexpr int ShortEntry = 4;
    // True when `entries` holds `text`, compared without regard to case.
    static bool Holds(const QStringList& entries, const QString& text);

private:
    QString FFilePath;
    QStringList FEntries;
};

// What a song-title line asks of the alerts: the notify-list entry it matched, when a popup is
// due. `capacity` is the user's connection capacity in kbit/s.
std::optional<QString> AlertFor(const TNotifyList& list, const TNotifyOptions& options,
                                const QString& song, int bitrate, int capacity);
