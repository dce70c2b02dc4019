/*
 * Reads a skin's INI text into section, key and value entries and derives colours, layout tags and
 * version numbers from them. Section and key names are lowercased, so lookups ignore case. Numbers
 * go through SkinIniNumber, which takes decimal or "$"-prefixed hex within the 32-bit signed
 * range. ZipSkinVersion scans the raw lines itself instead of building a TSkinIni.
 */
#include "skinini.h"

#include <QList>
#include <limits>

namespace {

QList<QByteArray> IniLines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

} // namespace

std::optional<qint64> SkinIniNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith('$')) {
        // A sign after '$' is refused, since toLongLong would otherwise accept "$-1" as -1.
        if (t.size() < 2 || t[1] == '-' || t[1] == '+')
            return std::nullopt;
        v = t.mid(1).toLongLong(&ok, 16);
    } else {
        v = t.toLongLong(&ok, 10);
    }
    // Example: "$FF" gives 255 and "-5" gives -5, while "$100000000" and "3000000000" are out of
    // range and give nothing.
    if (!ok || v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    return v;
}

TSkinIni::TSkinIni(const QByteArray& text) {
    QString section;
    for (const QByteArray& raw : IniLines(text)) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            // "[Colors]" gives "colors", and a line with no ']' leaves the section unchanged. Keys
            // that come before any section belong to the section "".
            if (end > 0)
                section = line.mid(1, end - 1).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // A line with no '=', or one that starts with '=', has no key and is skipped.
        if (eq <= 0)
            continue;
        FEntries.push_back(
            {section, line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed()});
    }
}

std::optional<QString> TSkinIni::Value(const QString& section, const QString& key) const {
    const QString s = section.toLower(), k = key.toLower();
    for (const TEntry& e : FEntries) // the first of repeated keys counts, as in an INI file
        if (e.Section == s && e.Key == k)
            return e.Value;
    return std::nullopt;
}

void TSkinIni::ReadColours(TColours& colours) const {
    const std::pair<const char*, uint32_t TColours::*> keys[] = {
        {"primarycolor", &TColours::primarycolor},
        {"secondarycolor", &TColours::secondarycolor},
        {"primaryfontcolor", &TColours::primaryfontcolor},
        {"secondaryfontcolor", &TColours::secondaryfontcolor},
        {"highlightcolor", &TColours::highlightcolor},
        {"tertiarycolor", &TColours::tertiarycolor},
        {"tertiaryfontcolor", &TColours::tertiaryfontcolor},
        {"altlinecolor", &TColours::altlinecolor},
        {"altlinefontcolor", &TColours::altlinefontcolor},
    };
    for (const auto& [name, field] : keys) {
        const std::optional<QString> text = Value("colors", name);
        // A missing key, a value that is not a number, or a value outside 0 to $FFFFFF leaves that
        // colour as it was.
        const std::optional<qint64> v = text ? SkinIniNumber(*text) : std::nullopt;
        // Values past $FFFFFF are system-colour codes on the desktop the format comes from;
        // they name no colour here.
        if (v && *v >= 0 && *v <= 0xFFFFFF)
            colours.*field = uint32_t(*v);
    }
}

TSkinTags TSkinIni::Tags() const {
    const auto number = [this](const char* key) {
        const std::optional<QString> text = Value("Tags", key);
        const std::optional<qint64> v = text ? SkinIniNumber(*text) : std::nullopt;
        // A missing or unreadable tag counts as 0.
        return v ? int(*v) : 0;
    };
    TSkinTags t{number("MaskX"),  number("MaskY"),   number("leftDX"),
                number("leftDY"), number("PanelDX"), number("PanelDY")};
    // A panel offset beyond 30 pixels either way clears both panel offsets, not only the bad one.
    if (qAbs(qint64(t.PanelDX)) > 30 || qAbs(qint64(t.PanelDY)) > 30)
        t.PanelDX = t.PanelDY = 0;
    // An offset that moves the left column off the window is a broken skin, not a layout.
    if (qAbs(qint64(t.leftDX)) > MaxLeftOffset || qAbs(qint64(t.leftDY)) > MaxLeftOffset)
        t.leftDX = t.leftDY = 0;
    return t;
}

int TSkinIni::FolderVersion() const {
    const std::optional<QString> text = Value("Tags", "version");
    const std::optional<qint64> v = text ? SkinIniNumber(*text) : std::nullopt;
    // -1 stands for no readable version.
    return v ? int(*v) : -1;
}

int ZipSkinVersion(const QByteArray& iniText) {
    bool inTags = false;
    for (const QByteArray& line : IniLines(iniText)) {
        if (!inTags) {
            // The match is on raw bytes and case-sensitive: "[TAGS]" starts the search but
            // "[Tags]" does not, and a later section header does not end it.
            inTags = line.contains("[TAGS]");
            continue;
        }
        if (!line.contains("version"))
            continue;
        const qsizetype eq = line.indexOf('=');
        // The first line after it that contains "version" decides the result; without an '=' it
        // gives -1 instead of looking further.
        if (eq < 0)
            return -1;
        const std::optional<qint64> v = SkinIniNumber(QString::fromLatin1(line.mid(eq + 1)));
        return v ? int(*v) : -1;
    }
    return -1;
}
