#pragma once
// The player bar's two-line title display (station over song) and its time display, as text.

#include <QString>

// Seconds modulo 3600 as "m:ss", a leading "-" when negative, a leading blank under 5 characters.
QString FormatPlayerTime(int seconds);

class TPlayerDisplay {
public:
    // Each returns true when the display text changed.
    bool SetStationLine(const QString& text);
    bool SetSongLine(const QString& text);
    void ShowBuffering(int percent, const QString& text);
    void ShowConnecting();
    void Reset();

    QString Text() const { return FText; } // what the display shows ("\r" between the lines)
    QString StationLine() const { return FStation; }
    QString Song() const { return FSong; }
    bool BuyCDEnabled() const { return !FSong.isEmpty(); }

private:
    void ShowLines();
    QString FStation, FSong, FText;
    bool FRedraw = false;
    int FConnectingStep = 0;
};
