/*
 * Drives an external player process for a station. Start writes the recent-stations playlist and
 * launches the program; when IsMpv holds, it also polls every 250 ms for the player's JSON IPC
 * socket. Once connected, ConnectIpc subscribes to title and volume changes, and ReadIpc parses
 * the newline-separated replies into the song line, the elapsed time and the reported volume.
 * Command, SetVolume and Tick send their requests over the same socket. Close stops tracking the
 * process at once, while ProcessEnded handles a process that ends on its own; whether FProcess
 * still points at the process tells the two apart.
 */
#include "externalplayer.h"

#include "core/trace.h"
#include "platform/paths.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

const QString TExternalPlayer::BitrateWarning = QStringLiteral(
    "The audio quality (bitrate) for the server you have selected is too high for the connection "
    "type selected in the configuration window.\r\nSound may be choppy or slow as a result.");

TExternalPlayer::TExternalPlayer(TSettingsStore& settings, QString dataDir, QObject* parent)
    : QObject(parent), FSettings(settings), FDataDir(std::move(dataDir)) {
    FConnectTimer.setInterval(250);
    connect(&FConnectTimer, &QTimer::timeout, this, &TExternalPlayer::ConnectIpc);
}

TExternalPlayer::~TExternalPlayer() {
    // Disconnecting the socket first keeps ReadIpc from running while this object is being
    // destroyed.
    if (FIpc)
        FIpc->disconnect(this);
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->disconnect(this); // its end is not news any more
        FProcess->terminate();
        FProcess->waitForFinished(2000);
    }
}

// A setting that names a file is used as it is, and one that names a directory gives the program
// inside it. A setting naming nothing that exists is returned unchanged, and an empty one gives
// the program found on PATH or the bare name.
QString TExternalPlayer::ProgramPath() const {
    const QString setting = FSettings.Values.program_dir.trimmed();
    const QFileInfo info(setting);
    if (!setting.isEmpty() && info.isFile())
        return info.absoluteFilePath();
    if (!setting.isEmpty() && info.isDir())
        return QDir(setting).filePath("mpv");
    if (!setting.isEmpty())
        return setting; // named but missing: reported at launch
    const QString found = QStandardPaths::findExecutable("mpv");
    return found.isEmpty() ? QStringLiteral("mpv") : found;
}

bool TExternalPlayer::IsMpv() const {
    // Decided by the file name alone, so a program of that name counts wherever it lives.
    return QFileInfo(ProgramPath()).fileName() == "mpv";
}

QString TExternalPlayer::PlaylistFile() const {
    const QFileInfo setting(FSettings.Values.program_dir.trimmed());
    if (!FSettings.Values.program_dir.trimmed().isEmpty() && setting.isDir()) {
        // The temporary file only tests that the configured directory can be written, and it is
        // removed when it goes out of scope; otherwise the playlist goes to the data directory.
        QTemporaryFile probe(setting.absoluteFilePath() + "/.sonavire-XXXXXX");
        if (probe.open())
            return setting.absoluteFilePath() + "/tavlox.pls";
    }
    return FDataDir + "/tavlox.pls";
}

QString TExternalPlayer::PlaylistText(const QStringList& recent) {
    QString text = "[playlist]\r\nNumberOfEntries=" + QString::number(recent.size()) + "\r\n";
    for (int i = 0; i < recent.size(); ++i)
        text += QString("File%1=%2\r\n").arg(i + 1).arg(EntryAddress(recent[i]));
    return text;
}

QString TExternalPlayer::EntryAddress(const QString& entry) {
    // A station whose port text carries a path (an Icecast mount) keeps it as it is.
    return "http://" + entry + (entry.contains('/') ? QString() : QStringLiteral("/"));
}

bool TExternalPlayer::Running() const {
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

bool TExternalPlayer::Start(const TStationInfo& station) {
    const QString program = ProgramPath();
    // These checks run before anything is written, so a missing program leaves the playlist and
    // RecentStations unchanged.
    if (!QFileInfo(program).isFile() || !QFileInfo(program).isExecutable()) {
        if (OnWarning)
            OnWarning("The following executable does not exist, check your configuration:" +
                      program);
        return false;
    }
    // Without a ConfirmBitrate callback a too-high bitrate passes; a refusal stops the start
    // before the playlist changes.
    if (station.Bitrate > FSettings.ConnectionCapacity() && ConfirmBitrate &&
        !ConfirmBitrate(BitrateWarning))
        return false;
    const QString entry = station.Address + ":" + station.Port;
    // Removing first keeps each station listed once and moves a replayed one to the top.
    RecentStations.removeAll(entry);
    RecentStations.prepend(entry);
    const QString playlist = PlaylistFile();
    QSaveFile file(playlist);
    if (!file.open(QIODevice::WriteOnly) || file.write(PlaylistText(RecentStations).toUtf8()) < 0 ||
        !file.commit()) {
        if (OnWarning)
            OnWarning("Cannot write the playlist " + playlist);
        return false;
    }
    // An earlier player is closed only after the playlist was written, so a failed write leaves it
    // playing.
    if (Running())
        Close();
    FSong.clear();
    FTime = 0;
    QStringList args;
    if (IsMpv()) {
        // The pid suffix keeps the player sockets of separate running programs apart, and a file
        // left from an earlier run is removed before the player creates its own.
        FIpcPath =
            Paths::InstanceSocket() + QString(".player-%1").arg(QCoreApplication::applicationPid());
        QFile::remove(FIpcPath);
        args << "--no-terminal"
             << "--force-window=no"
             << "--input-ipc-server=" + FIpcPath;
        // Extra arguments for the player, for example an audio output.
        args << FSettings.ReadSetting("playerargs").split(' ', Qt::SkipEmptyParts);
        // mpv runs without a window: nobody can step through its playlist, and a station that
        // cannot be reached would fall through to the one played before while the bar shows
        // the new one. It gets this station alone; the recent stations stay in the playlist.
        args << "--" << EntryAddress(entry);
    } else {
        args << playlist;
    }
    FProcess = new QProcess(this);
    FProcess->setWorkingDirectory(QFileInfo(playlist).absolutePath());
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Standard output is discarded, while the player's errors go to this program's stderr.
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->start(program, args);
    // The process was never connected to finished at this point, so no end is reported for it.
    if (!FProcess->waitForStarted(5000)) {
        if (OnWarning)
            OnWarning(
                QString("Failed to execute program.  Error Code %1").arg(int(FProcess->error())));
        FProcess->deleteLater();
        return false;
    }
    Trace("player started: " + program + " " + args.join(' '));
    // A player that ends by itself (not closed by us) is reported: a failure with its reason,
    // a normal end as the end of playing.
    connect(FProcess, &QProcess::finished, this,
            [this, process = FProcess.data()](int code, QProcess::ExitStatus status) {
                if (process != FProcess)
                    return; // closed by us
                ProcessEnded(code, status == QProcess::CrashExit);
            });
    if (IsMpv()) {
        FConnectTries = 0;
        FConnectTimer.start(); // up to about 12 seconds, as long as a window search may take
    }
    return true;
}

// Returns an empty text for a clean exit with code 0, which ProcessEnded turns into OnEnded. For
// example, code 2 from a program named foo gives "The player foo ended with exit code 2."
QString TExternalPlayer::EndMessage(const QString& program, int code, bool crashed) {
    if (crashed)
        return QString("The player %1 stopped unexpectedly.").arg(program);
    if (code == 0)
        return {};
    if (program == "mpv")
        return QString("The player mpv could not play this station (exit code %1). "
                       "Check that a sound device is available and that the station is "
                       "on the air.")
            .arg(code);
    return QString("The player %1 ended with exit code %2.").arg(program).arg(code);
}

void TExternalPlayer::ProcessEnded(int code, bool crashed) {
    // ProgramPath is read again from the settings, so the name reported is the one configured at
    // the time of the end.
    const QString program = QFileInfo(ProgramPath()).fileName();
    FConnectTimer.stop();
    // The socket and the process are cleared before the callbacks run, so Running is false by then
    // and a handler may start a new player.
    FIpc.reset();
    // deleteLater rather than delete, because this runs from the process's own finished signal.
    FProcess->deleteLater();
    FProcess = nullptr;
    const QString message = EndMessage(program, code, crashed);
    if (!message.isEmpty() && OnError)
        OnError(message);
    else if (OnEnded)
        OnEnded();
}

void TExternalPlayer::ConnectIpc() {
    if (FIpc && FIpc->state() == QLocalSocket::ConnectedState) {
        FConnectTimer.stop();
        return;
    }
    // 48 tries at 250 ms each make the 12 seconds. The warning appears only while the process
    // still runs, because a process that ended is reported by ProcessEnded.
    if (++FConnectTries > 48 || !Running()) {
        FConnectTimer.stop();
        if (OnWarning && Running())
            OnWarning("The player was not launched correctly");
        return;
    }
    // Each try makes a fresh socket; replacing the pointer destroys the previous attempt.
    FIpc = std::make_unique<QLocalSocket>();
    connect(FIpc.get(), &QLocalSocket::readyRead, this, &TExternalPlayer::ReadIpc);
    FIpc->connectToServer(FIpcPath);
    // Waiting at most 100 ms inside each 250 ms tick bounds how long one try blocks the event
    // loop.
    if (FIpc->waitForConnected(100)) {
        FConnectTimer.stop();
        // Observation ids 1, 2 and 3 are the ones ReadIpc matches in property-change events.
        Send(R"({"command":["observe_property",1,"metadata/by-key/icy-title"]})");
        Send(R"({"command":["observe_property",2,"media-title"]})");
        Send(R"({"command":["observe_property",3,"volume"]})");
        // Applies a volume that was set before the socket was ready.
        SetVolume(FVolume);
    }
}

void TExternalPlayer::Send(const QByteArray& json) {
    // Anything sent while no socket is connected is dropped, not queued.
    if (FIpc && FIpc->state() == QLocalSocket::ConnectedState)
        FIpc->write(json + "\n");
}

void TExternalPlayer::ReadIpc() {
    FIpcBuffer += FIpc->readAll();
    // 1 << 20 is 1 MiB, so a stream that grows past it without newlines is thrown away instead of
    // growing further.
    if (FIpcBuffer.size() > 1 << 20)
        FIpcBuffer.clear(); // not a sane reply stream
    qsizetype nl;
    while ((nl = FIpcBuffer.indexOf('\n')) >= 0) {
        // A line that is not a JSON object gives an empty object, which matches none of the cases
        // below.
        const QJsonObject o = QJsonDocument::fromJson(FIpcBuffer.left(nl)).object();
        FIpcBuffer.remove(0, nl + 1);
        // request_id 10 is the one Command attaches to its elapsed-time query.
        if (o.value("request_id").toInt() == 10 && o.value("data").isDouble())
            FTime = o.value("data").toDouble();
        if (o.value("event") == "property-change" && o.value("id").toInt() == 3) {
            if (o.value("data").isDouble())
                FReportedVolume = qBound(0.0, o.value("data").toDouble() / 100.0, 1.0);
        } else if (o.value("event") == "property-change") {
            const QString value = o.value("data").toString();
            const int id = o.value("id").toInt();
            // The stream's own title wins; the media title is used until one came.
            if (!value.isEmpty() && (id == 1 || (id == 2 && FSong.isEmpty()))) {
                FSong = value;
                if (OnSongLine)
                    OnSongLine(FSong);
            }
        }
    }
}

int TExternalPlayer::Command(TPlayerCommand command) {
    // Asking when no player runs reports the end again through OnEnded and answers -1.
    if (!Running()) {
        if (OnEnded)
            OnEnded();
        return -1;
    }
    if (!IsMpv())
        return command == TPlayerCommand::Close ? (Close(), -1) : -1;
    switch (command) {
    case TPlayerCommand::Play:
    case TPlayerCommand::Pause:
        // Play and pause answer -1 until the socket is connected, and 0 once the request has been
        // sent.
        if (!FIpc || FIpc->state() != QLocalSocket::ConnectedState)
            return -1;
        Send(command == TPlayerCommand::Pause ? R"({"command":["set_property","pause",true]})"
                                              : R"({"command":["set_property","pause",false]})");
        return 0;
    case TPlayerCommand::ElapsedMs:
        Send(R"({"command":["get_property","time-pos"],"request_id":10})");
        // The answer arrives later in ReadIpc, so this returns the time from the previous query:
        // 2.5 seconds gives 2500.
        return int(FTime * 1000);
    case TPlayerCommand::Close:
        Close();
        return -1;
    }
    return -1;
}

void TExternalPlayer::SetVolume(double volume) {
    // The value is stored even when no socket is connected, so ConnectIpc can apply it later;
    // 0.456 is sent as 46.
    FVolume = qBound(0.0, volume, 1.0);
    Send(
        QString(R"({"command":["set_property","volume",%1]})").arg(qRound(FVolume * 100)).toUtf8());
}

void TExternalPlayer::Stop() {
    if (Running())
        Command(TPlayerCommand::Close);
}

void TExternalPlayer::Close() {
    FConnectTimer.stop();
    // -1 marks the reported volume as unknown until a new player reports one.
    FReportedVolume = -1;
    if (!FProcess)
        return;
    QProcess* process = FProcess;
    // With FProcess cleared first, the finished handler set up in Start sees a different pointer
    // and skips ProcessEnded.
    FProcess = nullptr;
    if (FIpc && FIpc->state() == QLocalSocket::ConnectedState && IsMpv()) {
        Send(R"({"command":["quit"]})");
        // flush pushes the quit request out before the socket is destroyed just below.
        FIpc->flush();
    } else {
        process->terminate(); // no socket to ask over (yet): SIGTERM ends mpv as cleanly
    }
    FIpc.reset();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The window goes on; the process is reaped when it ends, or killed when it hangs.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The timer's context is the process, so the check is dropped once the process has ended and
    // been deleted.
    QTimer::singleShot(5000, process, [this, process] {
        if (process->state() == QProcess::NotRunning)
            return;
        process->kill();
        if (OnWarning)
            OnWarning("Warning: the player was not closed correctly");
    });
}

void TExternalPlayer::Tick() {
    if (!IsMpv())
        return;
    const int ms = Command(TPlayerCommand::ElapsedMs);
    // When Command found no player, it has already reported the end, and no time is reported.
    if (!Running())
        return;
    // A -1 answer counts as 0 seconds, and 2500 ms shows as 2.
    const int seconds = qMax(0, ms) / 1000;
    if (OnTime)
        OnTime(seconds);
    if (seconds > 0 && OnPauseAvailable)
        OnPauseAvailable(true); // playing has begun: pause works from now on
}
