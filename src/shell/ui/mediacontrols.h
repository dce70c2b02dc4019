#pragma once
// The desktop's media controls acting on the main window's player bar (any player kind).

#include "platform/mpris.h"

class Tqzmp3_form;

class TMainMediaControls : public IMediaControls {
public:
    explicit TMainMediaControls(Tqzmp3_form& form) : FForm(form) {}
    TMediaState State() const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetVolume(double volume) override;
    void Raise() override;
    void Quit() override;

private:
    Tqzmp3_form& FForm;
    // The built-in player cannot hold a live stream: a pause from the desktop stops it, and
    // Play starts the station again.
    mutable bool FStoppedForPause = false;
};
