/*
 * Starts demo stations on consecutive ports of one host and registers them in the store. A
 * station's saved entry, if there is one, supplies its name, genre and type, and demo figures fill
 * the remaining fields. Each station's OnChanged callback writes its listener count and current
 * title back to the store under its key.
 */
#include "demofleet.h"

#include <QDateTime>

namespace {
const char* const DefaultGenres[] = {
    "Alt",   "Ambient", "Blues", "Christian",  "Classical", "Comedy", "Country", "Dance",
    "Disco", "Ethnic",  "Euro",  "Funk",       "Game",      "Gospel", "House",   "Industrial",
    "Jazz",  "Metal",   "News",  "Oldies",     "Pop",       "Punk",   "Rap",     "Reggae",
    "Rock",  "Ska",     "Soul",  "Soundtrack", "Sports",    "Talk",   "Techno",  "Trance"};
const char* const Artists[] = {"The Loopbacks", "Carrier Wave", "Sine Qua Non", "Null Sink",
                               "Packet Loss",   "DJ Localhost", "The Octets",   "Ping Floyd"};
const char* const Songs[] = {"Round Trip",   "Time To Live", "Three-Way Handshake", "Keep Alive",
                             "Echo Request", "Slow Start",   "Window Scaling",      "Last Ack"};
} // namespace

// Six titles per station: the artist rotates by index+i and the song by index*3+i, both mod 8. For
// example, index 1 starts with "Carrier Wave - Keep Alive".
QStringList TDemoFleet::TitlesFor(int index) {
    QStringList titles;
    for (int i = 0; i < 6; ++i)
        titles << QString("%1 - %2").arg(Artists[(index + i) % 8], Songs[(index * 3 + i) % 8]);
    return titles;
}

TDemoFleet::TDemoFleet(TStationStore& store, QByteArray mp3Loop, QObject* parent)
    : QObject(parent), FStore(store), FLoop(std::move(mp3Loop)) {}

bool TDemoFleet::Start(int count, const QString& host, quint16 portBase, int titleSeconds,
                       int requestTimeoutMs, QString* error) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<TStation> entries;
    for (int i = 0; i < count; ++i) {
        TStation s;
        s.Host = host;
        s.Port = portBase + i;
        // A stored entry at this host:port replaces the fresh record wholly, and only its empty
        // name and genre are then filled in.
        if (const TStation* known = FStore.Find(s.Key()))
            s = *known;
        if (s.Name.isEmpty())
            s.Name = QString("Sonavire Demo %1").arg(i + 1);
        if (s.Genre.isEmpty())
            s.Genre = DefaultGenres[i % 32];
        // The type is chosen only for an address the store does not hold yet. Stations 0-31 are
        // MP3, 32-63 framed, 64-95 MP3 again.
        if (!FStore.Find(s.Key()))
            s.Type = (i / 32) % 2; // MP3 first, then framed
        // Framed stations report the PCM rate in kbit/s: 11025*16/1000 = 176 by integer division.
        s.Bitrate = s.Type == 1 ? TDemoStation::PcmRate * 16 / 1000 : 128;
        s.MaxPlayers = 32;
        s.NumPlayers = 0;
        s.Uptime = now;
        s.AvgTime = 1800;
        s.ChatIP = host;
        s.ButtonName = QString("demo%1").arg(i + 1);
        s.SongTitle = TitlesFor(i).first();
        entries.push_back(s);

        TDemoStationConfig config;
        config.Host = host;
        config.Port = quint16(s.Port);
        config.Framed = s.Type == 1;
        config.Name = s.Name;
        config.Genre = s.Genre;
        config.Titles = TitlesFor(i);
        config.TitleSeconds = titleSeconds;
        config.RequestTimeoutMs = requestTimeoutMs;
        auto station = std::make_unique<TDemoStation>(config, FLoop, this);
        // On the first station that cannot listen, Start returns false before anything is
        // upserted. Stations started before it stay in FStations.
        if (!station->Start(error))
            return false;
        const QString key = s.Key();
        // The key is captured by value, so it stays valid after s goes out of scope.
        station->OnChanged = [this, key](TDemoStation* st) {
            FStore.SetLive(key, st->Listeners(), st->Title());
        };
        FStations.push_back(std::move(station));
    }
    // All entries are upserted at once, after every station is listening.
    FStore.Upsert(entries);
    // Upsert keeps stored non-zero figures: the live ones start from zero listeners.
    for (const TStation& s : entries)
        FStore.SetLive(s.Key(), 0, s.SongTitle);
    return true;
}
