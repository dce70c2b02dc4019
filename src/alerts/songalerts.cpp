/*
 * Passes each song-channel line through the What's Playing model, then the notify-list check, then
 * the station-list hook. The constructor loads the list and options and starts the timer that ages
 * the model's rows.
 */
#include "songalerts.h"

#include "core/trace.h"

TSongAlerts::TSongAlerts(TRegistry& registry, const QString& listFile, QObject* parent)
    : QObject(parent), List(listFile), FRegistry(registry) {
    QString error;
    // A failed load is only logged, and the alerts run with the empty list that Load leaves.
    if (!List.Load(&error))
        ConsoleWrite("Could not read the notify list " + listFile + ": " + error, 1);
    ReadOptions();
    NewSongTimer.setInterval(TWhatsPlayingModel::TickSeconds * 1000);
    connect(&NewSongTimer, &QTimer::timeout, this,
            [this] { Model.Tick(TWhatsPlayingModel::TickSeconds); });
    NewSongTimer.start();
}

void TSongAlerts::NewSong(const QString& text) {
    const TSongLine line = ParseSongLine(text);
    // Any result other than Added ends here, with no alert and no station update.
    if (Model.Add(line) != TWhatsPlayingModel::TAddResult::Added)
        return;
    const int bitrate = line.BitrateValue();
    // Without a Capacity callback, 999 (no limit) is used, so the playable check never blocks.
    const int capacity = Capacity ? Capacity() : 999;
    if (const auto entry = AlertFor(List, Options, line.Song, bitrate, capacity); entry && OnAlert)
        OnAlert(TSongAlert{line, *entry, bitrate});
    if (OnStationSong)
        OnStationSong(line);
}

bool StationsTakeSong(const QString& shownGenre, bool refreshing, const QString& lineGenre) {
    const QString genre = shownGenre.toLower();
    // Shown genre "Rock" becomes "rock", which matches the line genre "rock alternative" but not
    // "Rock".
    return !refreshing && !genre.isEmpty() && lineGenre.contains(genre);
}
