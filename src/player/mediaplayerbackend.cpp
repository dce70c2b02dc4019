/*
 * Plays a station through Qt's QMediaPlayer, created on the first Start. Start resets the
 * reconnect plan and Play requests the URL anew. The player's end and error signals and the
 * periodic Tick's stall check all lead to Dropped, which either schedules Play on the single-shot
 * FReconnect timer with the next pause from Reconnect or stops and raises OnError. Tick also turns
 * the player's state into the display events.
 */
#include "mediaplayerbackend.h"

#include "core/trace.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>

// The start of every failure message; each cause appends its own line.
const QString TMediaPlayerBackend::CouldNotConnect = QStringLiteral(
    "Sonavire was not able to connect to that station.\r\nThe following error was reported:\r\n");

TMediaPlayerBackend::TMediaPlayerBackend(QObject* parent) : QObject(parent) {
    FReconnect.setSingleShot(true);
    // A reconnect happens when this single-shot timer fires and Play requests the stream again.
    connect(&FReconnect, &QTimer::timeout, this, &TMediaPlayerBackend::Play);
}

TMediaPlayerBackend::~TMediaPlayerBackend() = default;

void TMediaPlayerBackend::Create() {
    FPlayer = new QMediaPlayer(this);
    FOutput = new QAudioOutput(this);
    // A volume set before the output existed is applied here.
    FOutput->setVolume(FVolume);
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::bufferProgressChanged, this, [this](float progress) {
        // Progress is passed on only before the first sound (position 0); a progress of 0.42 shows
        // as 42.
        if (FActive && FPlayer->mediaStatus() == QMediaPlayer::BufferingMedia &&
            FPlayer->position() == 0 && OnBuffering)
            OnBuffering(int(progress * 100));
    });
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                Trace("WMPPlayer OpenState is " + QString::number(int(status)));
                // A live stream has no end: one that ends has dropped.
                if (status == QMediaPlayer::EndOfMedia && FActive && !FReconnect.isActive())
                    Dropped(CouldNotConnect + "The stream ended.\r\n");
            });
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this,
            [](QMediaPlayer::PlaybackState state) {
                Trace("WMPPlayer PlayerState:" + QString::number(int(state)));
            });
    connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
                Trace("winPlayer : " + text);
                // While a reconnect is pending, errors do not count as a new drop.
                if (FActive && !FReconnect.isActive())
                    Dropped(CouldNotConnect + text + "\r\n");
            });
}

bool TMediaPlayerBackend::Start(const TStationInfo& station) {
    if (!FPlayer)
        Create();
    FActive = true;
    FPlayed = false;
    Reconnect.Reset();
    FSource = QUrl(station.StreamURL);
    Play();
    return true;
}

void TMediaPlayerBackend::Play() {
    FStalled.invalidate();
    FPlayer->setSource(QUrl()); // a new request, not the old one's state
    FPlayer->setSource(FSource);
    FPlayer->play();
}

void TMediaPlayerBackend::Dropped(const QString& error) {
    // A station that never played gets no retries, so its first failure is final. After it played,
    // each drop takes the plan's next pause until the tries run out, and FPlayed stays set across
    // those retries.
    const std::optional<int> pause = FPlayed ? Reconnect.Next() : std::nullopt;
    if (!pause) {
        Stop();
        if (OnError)
            OnError(error);
        return;
    }
    FPlayer->stop();
    if (OnStationLine)
        OnStationLine(TReconnectPlan::ReconnectingText);
    FReconnect.start(*pause);
}

void TMediaPlayerBackend::Stop() {
    FActive = false;
    FReconnect.stop();
    if (FPlayer) {
        FPlayer->stop();
        FPlayer->setSource(QUrl()); // let go of the stream, not just the sound
    }
}

bool TMediaPlayerBackend::SetPaused(bool paused) {
    if (FOutput)
        FOutput->setMuted(paused);
    return true;
}

void TMediaPlayerBackend::SetVolume(double volume) {
    FVolume = volume;
    if (FOutput)
        FOutput->setVolume(volume);
}

double TMediaPlayerBackend::Volume() const {
    // -1 until the first Start has created the output.
    return FOutput ? FOutput->volume() : -1;
}

void TMediaPlayerBackend::Tick() {
    // While a reconnect waits, the stopped player is neither reported as connecting nor timed as a
    // stall.
    if (!FPlayer || FReconnect.isActive())
        return;
    // A live stream that arrives no faster than it plays can keep the buffer short of full
    // for good while the sound runs: a moving position counts as playing too.
    const QMediaPlayer::MediaStatus status = FPlayer->mediaStatus();
    const bool playing = FPlayer->playbackState() == QMediaPlayer::PlayingState &&
                         (status >= QMediaPlayer::BufferedMedia ||
                          (status == QMediaPlayer::BufferingMedia && FPlayer->position() > 0));
    // At position 0 the tick alternates an empty song line with the bare buffering marker, so with
    // a 500 ms tick each shows for one tick.
    if (playing && FPlayer->position() == 0) {
        // Position 0 still counts as buffering: the song line blinks "[BUFFERING]".
        FBlink = !FBlink;
        if (FBlink) {
            if (OnSongLine)
                OnSongLine("");
        } else if (OnBuffering) {
            OnBuffering(-1);
        }
    } else if (playing) {
        // Sound is moving: the stream counts as played, the stall clock stops and the reconnect
        // pauses start again from the first.
        FPlayed = true;
        FStalled.invalidate();
        Reconnect.Reset();
        if (OnPauseAvailable)
            OnPauseAvailable(true);
        const QMediaMetaData meta = FPlayer->metaData();
        const QString author = meta.stringValue(QMediaMetaData::Author);
        if (!author.isEmpty() && OnStationLine)
            OnStationLine(author);
        const QString title = meta.stringValue(QMediaMetaData::Title);
        if (OnSongLine)
            OnSongLine(title.isEmpty() ? QStringLiteral("Not Available") : title);
        if (OnTime)
            OnTime(int(FPlayer->position() / 1000));
    } else if (FPlayer->mediaStatus() != QMediaPlayer::BufferingMedia && OnConnecting) {
        OnConnecting();
    }
    // Not playing for StallMs after it played (a stalled or silent stream): it has dropped.
    if (!playing && FPlayed && FActive) {
        // The first non-playing tick starts the clock; with StallMs 15000 and 500 ms ticks the
        // drop comes at the first tick more than 15 s later.
        if (!FStalled.isValid())
            FStalled.start();
        else if (FStalled.elapsed() > StallMs)
            Dropped(CouldNotConnect + "The stream stalled.\r\n");
    }
}
