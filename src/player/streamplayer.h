#pragma once
// The built-in player for "Windows Audio" stations: fetches the stream over HTTP, checks its
// header, buffers, takes whole frames and hands their audio to the output device in blocks.

#include "audiooutput.h"
#include "framedstream.h"
#include "net/HttpProt.h"
#include "playerbackend.h"
#include "reconnectplan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TSettingsStore;

class TStreamPlayer : public QObject, public IPlayerBackend {
    Q_OBJECT
public:
    // `settings` (may be null) gives the proxy and the buffer size.
    TStreamPlayer(TSettingsStore* settings, std::unique_ptr<IAudioOutput> output,
                  QObject* parent = nullptr);
    ~TStreamPlayer() override;

    bool Start(const TStationInfo& station) override;
    void Stop() override;
    bool SetPaused(bool) override { return false; } // a live stream is not paused
    void SetVolume(double volume) override { FOutput->SetVolume(volume); }
    double Volume() const override { return FOutput->IsOpen() ? FOutput->Volume() : -1; }
    bool ShowsQueue() const override { return true; }
    bool Active() const { return FActive; }
    bool Paused = false;

    int QueuedBlocks() const { return FBlocks; }
    qint64 QueuedBytes() const { return FBytes; }
    IAudioOutput& Output() { return *FOutput; }
    THttpCli& Http() { return FHttp; }

    static constexpr int MaxQueuedBlocks = 200;
    static const QString DisconnectedText;

    // A stream that drops after it played (closed, reset, or silent for StallMs) is asked for
    // again by this plan; when its tries are used up, playing fails with DisconnectedText.
    TReconnectPlan Reconnect;
    int StallMs = 15000;

private:
    void HeaderEnded();
    void Data(const char* data, int count);
    void BlockDone(qsizetype bytes);
    void Tick();
    void Fail(const QString& message);
    void Request();
    // The stream went away while playing: ask again after the next pause, or give up.
    void Dropped();

    TSettingsStore* FSettings;
    std::unique_ptr<IAudioOutput> FOutput;
    THttpCli FHttp;
    std::unique_ptr<TFramedStreamReader> FReader;
    QTimer FTimer;
    QString FStationName;
    bool FActive = false;
    bool FStopping = false;
    int FBlocks = 0;
    qint64 FBytes = 0;
    uint32_t FTitleDelay = 0;
    QElapsedTimer FTitleClock;
    TStationInfo FStation;
    bool FPlayed = false; // its header was good: a later end is a drop
    QElapsedTimer FLastData;
    QTimer FReconnect;
};
