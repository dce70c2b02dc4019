#pragma once
// What the player bar drives: one interface for the built-in stream player, the external
// player and the media player. A backend plays one station at a time and reports what it
// plays through the events below; an empty event is simply not raised.

#include "core/stationinfo.h"

#include <QString>
#include <functional>

class IPlayerBackend {
public:
    virtual ~IPlayerBackend() = default;

    // Starts playing the station; false when nothing was started (the reason went to an event).
    virtual bool Start(const TStationInfo& station) = 0;
    virtual void Stop() = 0;
    // Pauses or resumes; false when the backend refused.
    virtual bool SetPaused(bool paused) = 0;
    // 0..1; Volume() is -1 while the backend has no volume to tell.
    virtual void SetVolume(double volume) = 0;
    virtual double Volume() const = 0;
    // The bar's periodic tick (500 ms) while playing.
    virtual void Tick() {}
    // Whether the bar draws the queue meter for this backend.
    virtual bool ShowsQueue() const { return false; }

    std::function<void(const QString& text)> OnStationLine;
    std::function<void(const QString& text)> OnSongLine;
    std::function<void(int seconds)> OnTime; // negative: a countdown
    // Buffering at `percent`; -1 shows the marker without a figure and clears the song.
    std::function<void(int percent)> OnBuffering;
    std::function<void()> OnConnecting;
    std::function<void(bool available)> OnPauseAvailable;
    std::function<void(int blocks, qint64 bytes)> OnQueue;
    // Playing failed and has stopped; the message is for the user.
    std::function<void(const QString& message)> OnError;
    // Something the user must be told; playing goes on.
    std::function<void(const QString& message)> OnWarning;
    // The player went away by itself.
    std::function<void()> OnEnded;
};
