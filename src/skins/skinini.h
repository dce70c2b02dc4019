#pragma once
// A skin's skin.ini: its nine colours, its [Tags] (version and layout offsets), and the
// version rule that differs for zip skins.

#include "settings/settingsstore.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The [Tags] section's layout values.
struct TSkinTags {
    int MaskX = 0, MaskY = 0;
    int leftDX = 0, leftDY = 0;
    int PanelDX = 0, PanelDY = 0;
    bool operator==(const TSkinTags&) const = default;
};

// An INI text read once; section and key lookups ignore letter case, as an INI file's do.
class TSkinIni {
public:
    explicit TSkinIni(const QByteArray& text);
    std::optional<QString> Value(const QString& section, const QString& key) const;

    // The colours named in [colors] replace those in `colours`; a key that is missing, empty,
    // not a number or outside 0..$FFFFFF keeps the current value.
    void ReadColours(TColours& colours) const;
    // [Tags] values (0 when missing or bad). Panel offsets beyond 30 either way are both
    // taken as 0; left-column offsets beyond MaxLeftOffset either way are taken as 0.
    TSkinTags Tags() const;
    // [Tags] version as a folder skin's INI gives it; -1 when missing or not a number.
    int FolderVersion() const;

    static constexpr int MaxLeftOffset = 200;

private:
    struct TEntry {
        QString Section, Key, Value; // section and key folded to lower case
    };
    std::vector<TEntry> FEntries;
};

// An INI number: decimal, or hexadecimal after "$". Empty when it is not one or does not fit.
std::optional<qint64> SkinIniNumber(const QString& text);

// The version of a zip skin from its skin.ini bytes: the first line containing "[TAGS]" (upper
// case exactly) starts the search; the first later line containing "version" gives the number
// after its first "=". -1 when there is none or it is not a number.
int ZipSkinVersion(const QByteArray& iniText);
