#pragma once
// The song alerts: every line of the song channel updates the What's Playing list, may update
// the shown station's current song, and is checked against the notify list; a hit asks for an
// alert popup. Owned by the application object; the windows attach to its events.

#include "chat/chatmod_main.h"
#include "notifylist.h"
#include "whatsplaying.h"

#include <QTimer>
#include <functional>

struct TSongAlert {
    TSongLine Line;
    QString Request; // the notify-list entry that matched
    int Bitrate = 0;
};

class TSongAlerts : public QObject, public ISongListener {
    Q_OBJECT
public:
    TSongAlerts(TRegistry& registry, const QString& listFile, QObject* parent = nullptr);

    void NewSong(const QString& text) override;

    TNotifyList List;
    TNotifyOptions Options;
    TWhatsPlayingModel Model;
    QTimer NewSongTimer; // ages the What's Playing rows; runs from creation

    // The user's connection capacity in kbit/s (999: no limit).
    std::function<int()> Capacity;
    // A notify-list entry matched: one popup for this line.
    std::function<void(const TSongAlert& alert)> OnAlert;
    // A new song for a station: the station list takes it when it shows the line's genre.
    std::function<void(const TSongLine& line)> OnStationSong;

    // Reads the notify list and the options (at start-up and after Cancel in the dialog).
    void ReadOptions() { Options = TNotifyOptions::Read(FRegistry); }
    bool SaveOptions() const { return Options.Write(FRegistry); }
    TRegistry& Registry() const { return FRegistry; }

private:
    TRegistry& FRegistry;
};

// The station list takes a line's song only when no refresh runs and the shown genre, in lower
// case, is not empty and occurs in the line's genre (with case).
bool StationsTakeSong(const QString& shownGenre, bool refreshing, const QString& lineGenre);
