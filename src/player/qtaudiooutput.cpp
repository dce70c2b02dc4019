/*
 * Feeds PCM blocks to the default audio device through a push-mode QAudioSink. Write queues a
 * block, and Pump, also run every 20 ms, hands bytes to the device as far as its free space
 * allows, recording each block's end as a running byte offset. From the sink's processed time Pump
 * works out how many bytes have been played and reports each finished block through OnBlockDone;
 * Reset also reports every block it throws away.
 */
#include "qtaudiooutput.h"

#include <QAudioFormat>
#include <QMediaDevices>

TQtAudioOutput::TQtAudioOutput(QObject* parent) : QObject(parent) {
    FPump.setInterval(20);
    connect(&FPump, &QTimer::timeout, this, &TQtAudioOutput::Pump);
}

TQtAudioOutput::~TQtAudioOutput() {
    Close();
}

QString TQtAudioOutput::Open(const TWaveFormat& format) {
    // Any earlier sink is closed first, so reopening starts afresh.
    Close();
    QAudioFormat f;
    f.setSampleRate(int(format.SampleRate));
    f.setChannelCount(format.Channels);
    switch (format.BitsPerSample) {
    case 8:
        f.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        f.setSampleFormat(QAudioFormat::Int16);
        break;
    case 32:
        f.setSampleFormat(QAudioFormat::Int32);
        break;
    default:
        // Only 8-, 16- and 32-bit samples map to a sample format; 24-bit, for one, gets this
        // message.
        return QString("%1-bit samples cannot be played here").arg(format.BitsPerSample);
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return "No audio output device was found";
    if (!device.isFormatSupported(f))
        return "The audio device cannot play this format";
    FSink = std::make_unique<QAudioSink>(device, f);
    FDevice = FSink->start();
    if (!FDevice || FSink->error() != QAudio::NoError) {
        FSink.reset();
        FDevice = nullptr;
        return "The audio device could not be opened";
    }
    FByteRate = format.ByteRate;
    FPump.start();
    return {};
}

void TQtAudioOutput::Write(const QByteArray& block) {
    if (!FSink || block.isEmpty())
        return;
    FQueue.push_back(block);
    Pump();
}

void TQtAudioOutput::Pump() {
    if (!FSink)
        return;
    while (!FQueue.empty() && FSink->bytesFree() > 0) {
        const QByteArray& front = FQueue.front();
        const qint64 n =
            FDevice->write(front.constData() + FFrontOffset,
                           qMin<qint64>(front.size() - FFrontOffset, FSink->bytesFree()));
        if (n <= 0)
            break;
        FFrontOffset += n;
        FWritten += n;
        // A block leaves the queue only when all of it is written; its end offset then marks when
        // it has been played.
        if (FFrontOffset == front.size()) {
            FInFlight.emplace_back(FWritten, front.size());
            FQueue.pop_front();
            FFrontOffset = 0;
        }
    }
    // A block is done once the device has played past its end.
    const qint64 played = FSink->processedUSecs() * FByteRate / 1000000;
    while (!FInFlight.empty() && FInFlight.front().first <= played) {
        const qsizetype size = FInFlight.front().second;
        FInFlight.pop_front();
        if (OnBlockDone)
            OnBlockDone(size);
    }
}

void TQtAudioOutput::Reset() {
    const auto report = [this](qsizetype size) {
        if (OnBlockDone)
            OnBlockDone(size);
    };
    std::deque<std::pair<qint64, qsizetype>> handed;
    // Both queues are swapped out before any report, so a callback that writes again fills fresh
    // queues.
    handed.swap(FInFlight);
    std::deque<QByteArray> queued;
    queued.swap(FQueue);
    FFrontOffset = 0;
    if (FSink) {
        FSink->reset();
        FDevice = FSink->start();
        // New end offsets count from the restarted device.
        FWritten = 0;
    }
    for (const auto& [end, size] : handed)
        report(size);
    for (const QByteArray& block : queued)
        report(block.size());
}

void TQtAudioOutput::Close() {
    FPump.stop();
    // Unlike Reset, drops blocks without reporting them.
    FQueue.clear();
    FInFlight.clear();
    if (FSink) {
        FSink->stop();
        FSink.reset();
    }
    FDevice = nullptr;
}

void TQtAudioOutput::SetVolume(double volume) {
    if (FSink)
        FSink->setVolume(volume);
}

double TQtAudioOutput::Volume() const {
    return FSink ? FSink->volume() : 1.0;
}
