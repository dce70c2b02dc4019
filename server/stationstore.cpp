/*
 * Keeps an in-memory copy of the stations, with a hash from each station's key to its position in
 * the vector, and writes live figures back through the database. Load replaces the whole copy and
 * Place updates or appends one station; both recompute the genre words. FVersion rises after each
 * change, so callers can cache their answers by it. The constructor routes the database's log and
 * outside-change callbacks to this object, and the destructor clears them so the database cannot
 * call into a destroyed store.
 */
#include "stationstore.h"

#include <QDateTime>
#include <QRegularExpression>
#include <stdexcept>

// Example: "Rock/Pop Rock" gives "rock/pop rock", "rock", "pop rock" and "pop". The second "rock"
// is dropped by removeDuplicates. An empty genre yields one empty string.
QStringList TStation::GenreWordsOf(const QString& genre) {
    // The whole genre, its tags (split at commas, slashes, semicolons, bars) and their words.
    static const QRegularExpression tagSeparators("[,/;|]+");
    static const QRegularExpression blanks("\\s+");
    const QString lower = genre.toLower().trimmed();
    QStringList words{lower};
    for (const QString& tag : lower.split(tagSeparators, Qt::SkipEmptyParts)) {
        words << tag.trimmed();
        words << tag.split(blanks, Qt::SkipEmptyParts);
    }
    words.removeDuplicates();
    return words;
}

TStationStore::TStationStore(const QString& address)
    : TStationStore(OpenStationDatabase(address)) {}

TStationStore::TStationStore(std::unique_ptr<IStationDatabase> database)
    : FDatabase(std::move(database)) {
    // The lambda reads Log each time it is called, so Log may be set or changed after
    // construction.
    FDatabase->Log = [this](const QString& line) {
        if (Log)
            Log(line);
    };
    Load();
    // Changes the database tells of without being asked are taken at once, so a replica's
    // cached answers follow the others without waiting for a request.
    FDatabase->OnOutsideChange = [this] { ReloadIfChanged(); };
}

// Cleared first, so the database's callbacks cannot reach this store once it is gone.
TStationStore::~TStationStore() {
    FDatabase->OnOutsideChange = nullptr;
    FDatabase->Log = nullptr;
}

void TStationStore::Load() {
    std::vector<TStation> loaded = FDatabase->LoadAll();
    for (TStation& s : loaded)
        s.GenreWords = TStation::GenreWordsOf(s.Genre);
    FStations = std::move(loaded);
    FIndex.clear();
    FIndex.reserve(qsizetype(FStations.size()));
    for (size_t i = 0; i < FStations.size(); ++i)
        FIndex.insert(FStations[i].Key(), i);
    ++FVersion;
}

// An existing station keeps its position, so FIndex stays right. A new one is appended, which may
// reallocate FStations and invalidate pointers that Find returned earlier.
void TStationStore::Place(TStation station) {
    station.GenreWords = TStation::GenreWordsOf(station.Genre);
    const QString key = station.Key();
    if (const auto it = FIndex.find(key); it != FIndex.end()) {
        FStations[*it] = std::move(station);
        return;
    }
    FIndex.insert(key, FStations.size());
    FStations.push_back(std::move(station));
}

// A full change reloads everything. Otherwise only the named keys are reloaded. A key that LoadOne
// no longer returns is left as it is, so nothing is ever removed. The version rises even when no
// key loaded.
bool TStationStore::ReloadIfChanged() {
    const TOutsideChanges changes = FDatabase->TakeOutsideChanges();
    if (!changes.Any())
        return false;
    try {
        if (changes.All) {
            Load();
            return true;
        }
        for (const QString& key : changes.Keys)
            if (auto station = FDatabase->LoadOne(key))
                Place(std::move(*station));
        ++FVersion;
        return true;
    } catch (const std::exception& e) {
        // The copy keeps answering; the database says when it is back and the store reloads.
        if (Log)
            Log(QString("the stations could not be reloaded: %1").arg(e.what()));
        return false;
    }
}

// The pointer stays valid only until the next Load, or until a Place that appends.
const TStation* TStationStore::Find(const QString& key) const {
    const auto it = FIndex.find(key);
    return it == FIndex.end() ? nullptr : &FStations[*it];
}

// If the database write throws, Load is skipped and the copy stays unchanged. On success the whole
// copy is reloaded, so values the database kept for empty fields show up.
int TStationStore::Upsert(const std::vector<TStation>& stations) {
    const int written = FDatabase->Upsert(stations);
    Load();
    return written;
}

// The listener count is always set by this overload; an empty title keeps the stored one.
void TStationStore::SetLive(const QString& key, int numPlayers, const QString& songTitle) {
    TStationReading reading;
    reading.Listeners = numPlayers;
    reading.SongTitle = songTitle;
    SetLive(key, reading);
}

void TStationStore::SetLive(const QString& key, const TStationReading& reading) {
    const auto it = FIndex.find(key);
    if (it == FIndex.end())
        return;
    TStation& s = FStations[*it];
    // Negative counts become 0, and missing figures keep their stored values. Example: Listeners
    // -3 gives 0; a Bitrate of 0 or none keeps the old bit rate.
    const int players = reading.Listeners ? qMax(0, *reading.Listeners) : s.NumPlayers;
    const QString title = reading.SongTitle.isEmpty() ? s.SongTitle : reading.SongTitle;
    const int bitrate = reading.Bitrate && *reading.Bitrate > 0 ? *reading.Bitrate : s.Bitrate;
    const int64_t uptime = reading.UpSince && *reading.UpSince > 0 ? *reading.UpSince : s.Uptime;
    const bool newSong = title != s.SongTitle;
    // An unchanged reading writes nothing and leaves the version alone.
    if (!newSong && players == s.NumPlayers && bitrate == s.Bitrate && uptime == s.Uptime)
        return;
    s.NumPlayers = players;
    s.SongTitle = title;
    s.Bitrate = bitrate;
    s.Uptime = uptime;
    // A failed write is not repeated: the next reading brings the figures again.
    FDatabase->WriteLive(s);
    if (newSong && !title.isEmpty())
        FDatabase->AddSongPlayed(key, title, QDateTime::currentSecsSinceEpoch());
    // The version rises before OnSongChanged, so a handler that reads Version already sees the new
    // figures.
    ++FVersion;
    if (newSong && OnSongChanged)
        OnSongChanged(s);
}

void TStationStore::AddUsage(const QString& code, int64_t runMinutes, int64_t visibleMinutes) {
    FDatabase->AddUsage(code, runMinutes, visibleMinutes);
}

TUsageTotals TStationStore::Usage(const QString& code) const {
    return FDatabase->Usage(code);
}
