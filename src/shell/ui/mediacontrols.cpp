/*
 * Maps the desktop's media-control calls onto the main window's player bar. Each call gets the
 * player from the form and does nothing when there is none. FStoppedForPause lets a station that
 * was stopped to carry out a pause still report Paused, and lets Play start it again. Quit closes
 * the form only after the current call has returned.
 */
#include "mediacontrols.h"

#include "player/ui/player_main.h"
#include "qzmp3_main.h"

#include <QSlider>
#include <QTimer>
#include <QToolButton>

TMediaState TMainMediaControls::State() const {
    TMediaState state;
    // With no player the state keeps its defaults.
    const Tplayer_form* player = FForm.Player();
    if (!player)
        return state;
    state.Station = player->Station().Name;
    state.HomePage = player->Station().HomeURL;
    // Volume is the slider's share of its maximum, for example 50 of 100 gives 0.5.
    state.Volume = player->volume_slider->value() / double(player->volume_slider->maximum());
    if (player->Active()) {
        // A player that is active again clears the pause-by-stop mark. This is why the flag is
        // mutable: State is const.
        FStoppedForPause = false;
        state.Status =
            player->Paused() ? TMediaState::TStatus::Paused : TMediaState::TStatus::Playing;
        state.Title = player->Song();
    } else if (FStoppedForPause) {
        state.Status = TMediaState::TStatus::Paused;
    }
    return state;
}

void TMainMediaControls::Play() {
    Tplayer_form* player = FForm.Player();
    if (!player)
        return;
    FStoppedForPause = false;
    // An active player gets its play button unchecked; an idle one starts the last station again,
    // but only when that station has a name or an address.
    if (player->Active())
        player->play_butt->setChecked(false);
    else if (!player->Station().Name.isEmpty() || !player->Station().Address.isEmpty())
        player->LaunchServer(player->Station()); // the last station again
}

void TMainMediaControls::Pause() {
    Tplayer_form* player = FForm.Player();
    if (!player || !player->Active())
        return;
    // Ticking the play button asks for a pause. When the player still does not report Paused, it
    // is stopped and the mark set, so State keeps saying Paused.
    player->play_butt->setChecked(true);
    if (!player->Paused()) { // refused: a live stream
        player->StopPlayer();
        FStoppedForPause = true;
    }
}

void TMainMediaControls::Stop() {
    FStoppedForPause = false;
    if (Tplayer_form* player = FForm.Player())
        player->StopPlayer();
}

void TMainMediaControls::SetVolume(double volume) {
    if (Tplayer_form* player = FForm.Player())
        player->volume_slider->setValue(int(volume * player->volume_slider->maximum() + 0.5));
}

void TMainMediaControls::Raise() {
    FForm.BringToFront();
}

void TMainMediaControls::Quit() {
    // After the bus call has been answered.
    QTimer::singleShot(0, &FForm, [this] { FForm.close(); });
}
