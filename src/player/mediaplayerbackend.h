#pragma once
// The media player for RealAudio and Windows Media stations: Qt's media player on the system's
// audio output, with its buffering, title and author, and errors reported as the bar shows them.

#include "playerbackend.h"

#include <QObject>

class QAudioOutput;
class QMediaPlayer;

class TMediaPlayerBackend : public QObject, public IPlayerBackend {
    Q_OBJECT
public:
    explicit TMediaPlayerBackend(QObject* parent = nullptr);
    ~TMediaPlayerBackend() override;

    bool Start(const TStationInfo& station) override;
    void Stop() override;
    // Muting is how this player pauses.
    bool SetPaused(bool paused) override;
    void SetVolume(double volume) override;
    double Volume() const override;
    void Tick() override;

    static const QString CouldNotConnect;

private:
    void Create();

    QMediaPlayer* FPlayer = nullptr; // created on first use, child of this
    QAudioOutput* FOutput = nullptr; // child of this
    double FVolume = 1.0;
    bool FActive = false;
    bool FBlink = false;
};
