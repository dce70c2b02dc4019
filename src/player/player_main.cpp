/*
 * Shows in one label the station and song it was asked to play, the address, and which kind of
 * player would handle it; nothing is played.
 */
#include "player_main.h"

#include "directory/customserver.h"
#include "shell/trace.h"

#include <QHBoxLayout>
#include <QLabel>

Tplayer_form::Tplayer_form(QWidget* owner) : QWidget(owner) {
    setWindowTitle("Player");
    FDisplay = new QLabel("SERVER NAME: [NONE]", this);
    (new QHBoxLayout(this))->addWidget(FDisplay);
}

Tplayer_form::~Tplayer_form() = default;

void Tplayer_form::LaunchServer(TSCServer* station, std::unique_ptr<TSCServer> owned) {
    if (!station)
        return;
    // Replaces any station owned before, releasing it.
    FOwned = std::move(owned);
    static const char* const kinds[] = {"external player", "built-in player", "RealAudio player",
                                        "Windows Media player"};
    const QString address = station->StreamURL.isEmpty()
                                ? "http://" + station->Address + ":" + station->Port + "/"
                                : station->StreamURL;
    Trace("player_main: " + station->StreamURL);
    // Carriage returns become newlines, which StationLine splits on; a stream type above 3 is
    // named as the first kind.
    FDisplay->setText(QString("%1\rSONG: %2\r(would play %3 in the %4)")
                          .arg(station->Name, station->SongTitle, address,
                               kinds[station->StreamType <= 3 ? station->StreamType : 0])
                          .replace('\r', '\n'));
}

QString Tplayer_form::StationLine() const {
    return FDisplay->text().section('\n', 0, 0);
}
