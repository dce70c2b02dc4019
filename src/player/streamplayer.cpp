/*
 * Runs the built-in player's stream. Start resets the state and calls Request, which builds a
 * fresh frame reader sized from the settings' buffer (32 KB without settings), points the HTTP
 * client at the station and fetches asynchronously. From there the HTTP callbacks drive
 * everything: HeaderEnded checks the header and opens the output device, Data passes bytes through
 * the reader and writes whole-frame audio to the device, and a ready state while active counts as
 * a drop. Dropped, and Tick's stall check every 500 ms, either re-run Request after the reconnect
 * plan's next pause or fail. FBlocks/FBytes count queued audio; BlockDone takes it off again.
 */
#include "streamplayer.h"

#include "core/trace.h"
#include "settings/settingsstore.h"

const QString TStreamPlayer::DisconnectedText =
    QStringLiteral("The audio server has disconnected, please try another");

TStreamPlayer::TStreamPlayer(TSettingsStore* settings, std::unique_ptr<IAudioOutput> output,
                             QObject* parent)
    : QObject(parent), FSettings(settings), FOutput(std::move(output)) {
    FOutput->OnBlockDone = [this](qsizetype bytes) { BlockDone(bytes); };
    FHttp.OnHeaderEnd = [this](THttpCli*) { HeaderEnded(); };
    FHttp.OnDocData = [this](THttpCli*, const char* data, int count) { Data(data, count); };
    FHttp.OnStateChange = [this](THttpCli* h) {
        // Stop and Dropped set FStopping around their own Abort, so an abort the player makes
        // itself is never taken for a drop.
        if (h->State() == httpReady && FActive && !FStopping)
            Dropped(); // the server closed or reset the stream
    };
    FTimer.setInterval(500);
    connect(&FTimer, &QTimer::timeout, this, &TStreamPlayer::Tick);
    FReconnect.setSingleShot(true);
    connect(&FReconnect, &QTimer::timeout, this, &TStreamPlayer::Request);
}

TStreamPlayer::~TStreamPlayer() {
    FStopping = true;
    // The members are destroyed after this body, so their callbacks are cleared to keep them from
    // calling back into a half-destroyed player.
    FHttp.OnStateChange = nullptr;
    FOutput->OnBlockDone = nullptr;
}

bool TStreamPlayer::Start(const TStationInfo& station) {
    Stop();
    FStation = station;
    FStationName = station.Name;
    FPlayed = false;
    Reconnect.Reset();
    Paused = false;
    FActive = true;
    FTimer.start();
    Request();
    // Request can fail at once; Fail calls Stop, so false is returned then.
    return FActive;
}

void TStreamPlayer::Request() {
    FTitleDelay = 0;
    const int kb = FSettings ? FSettings->StreamBufferKB() : 32;
    FReader = std::make_unique<TFramedStreamReader>(kb * 1024);
    FHttp.URL = "http://" + FStation.Address + ":" + FStation.Port + "/";
    if (FSettings)
        FSettings->SetHttpProxy(FHttp);
    FLastData.start();
    try {
        FHttp.GetAsyncWhenReady(); // after a stop, once the stopped request has ended
    } catch (const EError& e) {
        // Before any good header an error is reported as it is; once the stream has played, it
        // goes to the reconnect plan instead.
        if (FPlayed)
            Dropped();
        else
            Fail(e.Message());
    }
}

void TStreamPlayer::Dropped() {
    // A stream that never played gets no retry: FPlayed is false, the pause is empty and playing
    // fails.
    const std::optional<int> pause = FPlayed ? Reconnect.Next() : std::nullopt;
    if (!pause) {
        Fail(DisconnectedText);
        return;
    }
    // The device keeps its format; what it still holds plays out meanwhile.
    FStopping = true;
    if (FHttp.State() != httpReady)
        FHttp.Abort();
    FStopping = false;
    if (OnStationLine)
        OnStationLine(TReconnectPlan::ReconnectingText);
    FReconnect.start(*pause);
}

void TStreamPlayer::Stop() {
    FStopping = true;
    FTimer.stop();
    FReconnect.stop();
    if (FHttp.State() != httpReady)
        FHttp.Abort();
    if (FOutput->IsOpen()) {
        FOutput->Reset();
        FOutput->Close();
    }
    FBlocks = 0;
    FBytes = 0;
    FActive = false;
    FStopping = false;
}

void TStreamPlayer::Fail(const QString& message) {
    Stop();
    if (OnError)
        OnError(message);
}

void TStreamPlayer::HeaderEnded() {
    const TStreamHeader header = ExamineStreamHeader(FHttp.HeaderLines);
    if (header.Verdict != TStreamHeader::TVerdict::Play) {
        Fail(header.Message);
        return;
    }
    if (FStationName.isEmpty())
        FStationName = header.StationName;
    if (!header.Format.IsPcm()) {
        Fail(QString("This station sends audio in a format (tag %1) that cannot be played here.")
                 .arg(header.Format.FormatTag));
        return;
    }
    // The device keeps the format it was opened with, and its queued audio keeps playing across
    // the reconnect.
    if (FPlayed && FOutput->IsOpen())
        return; // a reconnect: the device is open already
    const QString error = FOutput->Open(header.Format);
    if (!error.isEmpty())
        Fail("WOO: " + error);
    else
        FPlayed = true;
}

void TStreamPlayer::Data(const char* data, int count) {
    if (!FReader || !FActive)
        return;
    FLastData.start();
    const TFramedStreamReader::TPass pass = FReader->Feed(QByteArrayView(data, count));
    if (pass.BufferingText && OnStationLine)
        OnStationLine(*pass.BufferingText);
    if (pass.StartedPlaying) {
        Reconnect.Reset(); // playing again: a later drop starts the pauses from the first
        if (OnStationLine)
            OnStationLine(FStationName);
    }
    if (pass.TitleDelay) {
        FTitleDelay = *pass.TitleDelay;
        FTitleClock.start();
    }
    if (pass.Title && OnSongLine)
        OnSongLine(*pass.Title);
    if (pass.Audio.isEmpty() || Paused || !FOutput->IsOpen())
        return;
    ++FBlocks;
    FBytes += pass.Audio.size();
    if (OnQueue)
        OnQueue(FBlocks, FBytes);
    FOutput->Write(pass.Audio);
    // For example, the 201st queued block resets the device; each returned block then comes back
    // through BlockDone, which brings FBlocks to 0 and makes the reader buffer again.
    if (FBlocks > MaxQueuedBlocks)
        FOutput->Reset(); // the device returns every queued block
}

void TStreamPlayer::BlockDone(qsizetype bytes) {
    // qMax keeps the counts at 0 when blocks come back after Stop has already zeroed them.
    FBlocks = qMax(0, FBlocks - 1);
    FBytes = qMax<qint64>(0, FBytes - bytes);
    if (OnQueue)
        OnQueue(FBlocks, FBytes);
    if (FBlocks == 0 && FReader)
        FReader->StopPlaying(); // buffer again before playing resumes
}

void TStreamPlayer::Tick() {
    // Nothing for StallMs while asking or playing: the stream is gone without saying so.
    if (FActive && !FReconnect.isActive() && FLastData.isValid() && FLastData.elapsed() > StallMs) {
        // Invalidated so the same stall is not counted again on the next tick; Request starts the
        // clock afresh.
        FLastData.invalidate();
        Dropped();
        return;
    }
    if (FTitleDelay == 0 || !OnTime)
        return;
    const int since = int(FTitleClock.elapsed() / 1000);
    // The value counts down to the title: with a delay of 10 s and 3 s gone, it is -7; from 10 s
    // on it is 0.
    OnTime(since < int(FTitleDelay) ? -(int(FTitleDelay) - since) : 0);
}
