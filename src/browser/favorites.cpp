/*
 * Keeps favourite station keys in a list sorted case-insensitively without duplicates, and
 * searches it by binary search. Load sends each trimmed line through Add, so a stored file gets
 * the same order and duplicate rule. The free functions read and write line files, turn keys into
 * playlist entries and addresses into keys, and import playlists through Add.
 */
#include "favorites.h"

#include <QUrl>

#include "core/error.h"
#include "core/netutils.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

// `exists` is set before opening, so a present but unreadable file reports true with no lines.
// Only LF splits lines and one trailing CR is chopped: "a\r\n\r\nb" gives "a" and "b".
QStringList ReadLines(const QString& file, bool* exists) {
    QFile f(file);
    if (exists)
        *exists = f.exists();
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << NetText(line);
    }
    return lines;
}

void WriteLines(const QString& file, const QStringList& lines) {
    // QSaveFile replaces the file only at commit, so a failure before it leaves the old file
    // whole.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw EError(QString("Cannot create file \"%1\". %2").arg(file, f.errorString()));
    for (const QString& line : lines)
        f.write(line.toUtf8() + "\r\n");
    if (!f.commit())
        throw EError(QString("Cannot write file \"%1\". %2").arg(file, f.errorString()));
}

namespace {
bool KeyLess(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}
} // namespace

bool TFavorites::Contains(const QString& key) const {
    // lower_bound needs FKeys sorted by this same KeyLess. It gives the first key not less, so
    // equality is checked again: "Foo" finds "foo".
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key, KeyLess);
    return it != FKeys.end() && it->compare(key, Qt::CaseInsensitive) == 0;
}

bool TFavorites::Add(const QString& key) {
    if (key.isEmpty() || Contains(key))
        return false;
    // Contains has already ruled out a case-insensitive duplicate, and inserting at lower_bound
    // keeps the order.
    FKeys.insert(std::lower_bound(FKeys.begin(), FKeys.end(), key, KeyLess), key);
    return true;
}

bool TFavorites::Remove(const QString& key) {
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key, KeyLess);
    if (it == FKeys.end() || it->compare(key, Qt::CaseInsensitive) != 0)
        return false;
    FKeys.erase(it);
    return true;
}

void TFavorites::Load(const QString& file) {
    FKeys.clear();
    for (const QString& line : ReadLines(file))
        Add(line.trimmed());
}

void TFavorites::Save(const QString& file) const {
    WriteLines(file, FKeys);
}

TStationInfo TFavorites::StationFor(const QString& key) {
    return StationAtAddress(key, QStringLiteral("1400"));
}

std::vector<TPlaylistEntry> FavoriteEntries(const TFavorites& favorites,
                                            const std::function<QString(const QString&)>& nameOf) {
    std::vector<TPlaylistEntry> entries;
    for (const QString& key : favorites.Keys()) {
        TPlaylistEntry e;
        e.Url = key.contains("://") ? key : "http://" + key + "/";
        const QString name = nameOf ? nameOf(key) : QString();
        e.Title = name.isEmpty() ? key : name;
        entries.push_back(e);
    }
    return entries;
}

QString FavoriteKeyFor(const QString& url) {
    const QUrl u(url.trimmed());
    const bool plain = u.scheme() == "http" && (u.path().isEmpty() || u.path() == "/") &&
                       !u.hasQuery() && !u.hasFragment() && u.userInfo().isEmpty();
    return plain ? u.host() + ":" + QString::number(u.port(80)) : url.trimmed();
}

TFavoritesImport ImportFavorites(TFavorites& favorites, const TPlaylistRead& read) {
    TFavoritesImport r;
    r.Skipped = read.Problems;
    for (const TPlaylistEntry& e : read.Entries) {
        // Add refuses both duplicates and empty keys, and both count as Known.
        if (favorites.Add(FavoriteKeyFor(e.Url)))
            ++r.Added;
        else
            ++r.Known;
    }
    return r;
}

QString ImportSummary(const TFavoritesImport& r) {
    QString text = QString("%1 station%2 added").arg(r.Added).arg(r.Added == 1 ? "" : "s");
    if (r.Known > 0)
        text += QString(", %1 already a favourite").arg(r.Known);
    if (r.Skipped.isEmpty())
        return text + ".";
    text += QString("; %1 left out:").arg(r.Skipped.size());
    // A summary, not the whole file: the first lines say what went wrong.
    for (const QString& line : r.Skipped.mid(0, 20))
        text += "\r\n" + line;
    if (r.Skipped.size() > 20)
        text += QString("\r\n... and %1 more").arg(r.Skipped.size() - 20);
    return text;
}
