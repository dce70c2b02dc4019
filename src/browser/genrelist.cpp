/*
 * Keeps genre names sorted case-insensitively, filled from the genres file or the built-in
 * defaults, and maps a genre to its request suffix and chat channel. Load adds "(All Servers)"
 * when it is missing, Save leaves one copy out, and Delete refuses it.
 */
#include "genrelist.h"

#include "favorites.h"

#include <algorithm>

const QString TGenreList::AllServers = QStringLiteral("(All Servers)");
const QString TGenreList::Favorites = QStringLiteral("(Favorites)");

QStringList TGenreList::DefaultGenres() {
    return {AllServers,   "Alt",    "Ambient",    "Blues",  "Christian", "Classical", "Comedy",
            "Country",    "Dance",  "Disco",      "Ethnic", "Euro",      "Funk",      "Game",
            "Gospel",     "House",  "Industrial", "Jazz",   "Metal",     "News",      "Oldies",
            "Pop",        "Punk",   "Rap",        "Reggae", "Rock",      "Ska",       "Soul",
            "Soundtrack", "Sports", "Talk",       "Techno", "Trance"};
}

void TGenreList::SortNames() {
    // stable_sort keeps names that differ only in case in their file order.
    std::stable_sort(FNames.begin(), FNames.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

void TGenreList::Load(const QString& file) {
    FNames = ReadLines(file);
    if (FNames.isEmpty())
        FNames = DefaultGenres();
    if (!FNames.contains(AllServers))
        FNames << AllServers;
    SortNames();
}

void TGenreList::Save(const QString& file) const {
    QStringList lines = FNames;
    lines.removeOne(AllServers);
    WriteLines(file, lines);
}

int TGenreList::Add(const QString& name) {
    // upper_bound places a new name after any equal ones. FNames must already be sorted, which
    // Load and ResetToDefaults ensure.
    const auto it = std::upper_bound(
        FNames.begin(), FNames.end(), name,
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const int index = int(it - FNames.begin());
    FNames.insert(index, name);
    return index;
}

bool TGenreList::Delete(int index) {
    if (index < 0 || index >= FNames.size() || FNames[index] == AllServers)
        return false;
    FNames.removeAt(index);
    return true;
}

void TGenreList::ResetToDefaults() {
    FNames = DefaultGenres();
    SortNames();
}

int TGenreList::IndexFromSetting(const QString& stored) const {
    bool ok = false;
    const int index = stored.toInt(&ok);
    // With 10 names, "3" gives 3, while "12", "-1" or "x" give 0.
    return ok && index >= 0 && index < FNames.size() ? index : 0;
}

QString TGenreList::ExtraQueryFor(const QString& genre) {
    const QString lower = genre.toLower();
    // Compared in lower case because RefreshButton passes the genre already lowered: "Jazz" gives
    // "&genre=jazz".
    return lower == AllServers.toLower() ? QString() : "&genre=" + lower;
}

QString TGenreList::ChatChannelFor(const QString& genre) {
    return genre == AllServers ? QStringLiteral("#Sonavire") : "#" + genre;
}
