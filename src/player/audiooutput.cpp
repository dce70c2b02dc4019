/*
 * Stands in for a sound device by consuming queued blocks at the format's real-time rate. Open
 * derives a bytes-per-millisecond rate and starts a 20 ms timer, and Write queues only the size of
 * each block. On each tick, Consume turns the elapsed wall time into byte credit that drains the
 * blocks front to back, reporting each finished one through OnBlockDone. Reset reports every
 * remaining block as done, while Close stops the clock and drops them unreported.
 */
#include "audiooutput.h"

#include <QDateTime>

TNullAudioOutput::TNullAudioOutput(QObject* parent) : QObject(parent) {
    FClock.setInterval(20);
    FClock.setTimerType(Qt::PreciseTimer);
    connect(&FClock, &QTimer::timeout, this, &TNullAudioOutput::Consume);
}

QString TNullAudioOutput::Open(const TWaveFormat& format) {
    if (format.ByteRate == 0)
        return "Invalid format";
    // 176400 bytes per second (44.1 kHz, stereo, 16-bit) gives 176.4 bytes per millisecond, about
    // 3528 bytes per 20 ms tick.
    FBytesPerMs = format.ByteRate / 1000.0;
    FOpen = true;
    // Starting from now keeps time that passed before Open from turning into credit.
    FLastTick = QDateTime::currentMSecsSinceEpoch();
    FClock.start();
    return {};
}

void TNullAudioOutput::Write(const QByteArray& block) {
    if (FOpen && !block.isEmpty())
        FBlocks.push_back(block.size());
}

void TNullAudioOutput::Consume() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The elapsed time is measured rather than assumed to be 20 ms, so a late tick still consumes
    // the right amount.
    FCredit += (now - FLastTick) * FBytesPerMs;
    FLastTick = now;
    while (!FBlocks.empty() && FCredit >= 1) {
        qsizetype& left = FBlocks.front();
        const qsizetype take = qMin<qsizetype>(left, qsizetype(FCredit));
        left -= take;
        FCredit -= double(take);
        FPlayed += take;
        // A partly played block stays at the front with its remaining size, and the credit left is
        // then below one byte.
        if (left > 0)
            break;
        const qsizetype done = take; // the callback may queue more
        FBlocks.pop_front();
        if (OnBlockDone)
            OnBlockDone(done);
    }
    if (FBlocks.empty())
        FCredit = 0; // an idle device does not save up time
}

void TNullAudioOutput::Reset() {
    while (!FBlocks.empty()) {
        const qsizetype left = FBlocks.front();
        FBlocks.pop_front();
        if (OnBlockDone)
            OnBlockDone(left);
    }
}

void TNullAudioOutput::Close() {
    FOpen = false;
    FClock.stop();
    FBlocks.clear();
}
