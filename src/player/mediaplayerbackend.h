#pragma once
// The media player for RealAudio and Windows Media stations: Qt's media player on the system's
// audio output, with its buffering, title and author, and errors reported as the bar shows them.

#include "playerbackend.h"
#include "reconnectplan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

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

    // A stream that ends, fails or stalls for StallMs after it played is asked for again by
    // this plan; when its tries are used up, playing fails with the last error.
    TReconnectPlan Reconnect;
    int StallMs = 15000;

private:
    void Create();
    void Dropped(const QString& error);
    void Play();

    QMediaPlayer* FPlayer = nullptr; // created on first use, child of this
    QAudioOutput* FOutput = nullptr; // child of this
    double FVolume = 1.0;
    bool FActive = false;
    bool FBlink = false;
    bool FPlayed = false; // it played: a later end is a drop
    QUrl FSource;
    QTimer FReconnect;
    QElapsedTimer FStalled; // valid while the stream stalls
};
