/*
 * Keeps the station and song lines and composes the display text from them; buffering and
 * connecting texts overwrite that text until the next song line is set.
 */
#include "playerdisplay.h"

QString FormatPlayerTime(int seconds) {
    const bool negative = seconds < 0;
    // Hours are dropped: 3725 shows as " 2:05", -75 as "-1:15" and 605 as "10:05" with no padding.
    const int s = (negative ? -seconds : seconds) % 3600;
    QString text =
        QString("%1%2:%3").arg(negative ? "-" : "").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
    if (text.size() < 5)
        text.prepend(' ');
    return text;
}

void TPlayerDisplay::ShowLines() {
    FText = (FStation.isEmpty() ? QString("SERVER NAME: [NONE]") : FStation) + "\rSONG: " + FSong;
}

bool TPlayerDisplay::SetStationLine(const QString& text) {
    // An unchanged station returns false, unless nothing has been shown yet.
    if (text == FStation && !FText.isEmpty())
        return false;
    FStation = text;
    ShowLines();
    return true;
}

bool TPlayerDisplay::SetSongLine(const QString& text) {
    // FRedraw makes an unchanged song redraw after buffering or connecting text replaced the
    // lines.
    if (text == FSong && !FRedraw && !FText.isEmpty())
        return false;
    FSong = text;
    FRedraw = false;
    ShowLines();
    return true;
}

void TPlayerDisplay::ShowBuffering(int percent, const QString& text) {
    FText = FStation + "\r" +
            (percent < 0 ? QString("SONG: [BUFFERING] ")
                         : QString("SONG: [BUFFERING %1%] ").arg(percent)) +
            text;
    FRedraw = true;
}

void TPlayerDisplay::ShowConnecting() {
    static const char* const dots[4] = {"   ", ".  ", ".. ", "..."};
    // Steps through the four dot patterns, one per call, and starts again after the last.
    if (FConnectingStep < 0 || FConnectingStep > 3)
        FConnectingStep = 0;
    FText = FStation + "\rSONG: CONNECTING" + dots[FConnectingStep];
    FRedraw = true;
    ++FConnectingStep;
}

void TPlayerDisplay::Reset() {
    FStation.clear();
    FSong.clear();
    FText.clear();
    FRedraw = false;
    FConnectingStep = 0;
}
