#pragma once
// The built-in player's output on the system's audio device (Qt Multimedia), PCM only.

#include "audiooutput.h"

#include <QAudioSink>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

class TQtAudioOutput : public QObject, public IAudioOutput {
    Q_OBJECT
public:
    explicit TQtAudioOutput(QObject* parent = nullptr);
    ~TQtAudioOutput() override;
    QString Open(const TWaveFormat& format) override;
    void Write(const QByteArray& block) override;
    void Reset() override;
    void Close() override;
    bool IsOpen() const override { return FSink != nullptr; }
    void SetVolume(double volume) override;
    double Volume() const override;

private:
    void Pump();

    std::unique_ptr<QAudioSink> FSink;
    QIODevice* FDevice = nullptr;  // owned by the sink
    std::deque<QByteArray> FQueue; // blocks not yet fully handed to the device
    qsizetype FFrontOffset = 0;
    std::deque<std::pair<qint64, qsizetype>> FInFlight; // (end offset, size) of handed blocks
    qint64 FWritten = 0;
    qint64 FByteRate = 0;
    QTimer FPump;
};
