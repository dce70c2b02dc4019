#pragma once
// Where the built-in player's audio goes: a device that queues blocks and says when each one
// has been played. The null output plays nothing but takes blocks at the real-time rate.

#include "framedstream.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Opens the device for the format; an empty text, or what went wrong.
    virtual QString Open(const TWaveFormat& format) = 0;
    virtual void Write(const QByteArray& block) = 0;
    // Drops every queued block; each is reported as done.
    virtual void Reset() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // 0..1 on the device; outputs without a volume ignore it.
    virtual void SetVolume(double) {}
    virtual double Volume() const { return 1.0; }
    // A queued block of that many bytes has been played (or dropped by Reset).
    std::function<void(qsizetype bytes)> OnBlockDone;
};

class TNullAudioOutput : public QObject, public IAudioOutput {
    Q_OBJECT
public:
    explicit TNullAudioOutput(QObject* parent = nullptr);
    QString Open(const TWaveFormat& format) override;
    void Write(const QByteArray& block) override;
    void Reset() override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    qint64 PlayedBytes() const { return FPlayed; }

private:
    void Consume();
    std::deque<qsizetype> FBlocks; // bytes left of each queued block
    QTimer FClock;
    double FBytesPerMs = 0, FCredit = 0;
    qint64 FPlayed = 0;
    bool FOpen = false;
    qint64 FLastTick = 0;
};
