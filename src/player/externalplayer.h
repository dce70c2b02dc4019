#pragma once
// The bridge to an external player for ordinary MP3 stations: a playlist of recent stations,
// the bit-rate check, the start of the player, and, with mpv, control over its IPC socket
// (play/pause, elapsed time, the song title, quit). Any other program is started with the
// playlist and not driven.

#include "playerbackend.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class TSettingsStore;

// What the bridge asks of the player program.
enum class TPlayerCommand { Play, Pause, ElapsedMs, Close };

class TExternalPlayer : public QObject, public IPlayerBackend {
    Q_OBJECT
public:
    TExternalPlayer(TSettingsStore& settings, QString dataDir, QObject* parent = nullptr);
    ~TExternalPlayer() override;

    // The player program: the setting when it names a program file, the folder's "mpv" when it
    // names a folder, else mpv from the search path.
    QString ProgramPath() const;
    bool IsMpv() const;
    // Where the playlist goes: the player's folder when the setting names a writable one,
    // else the data folder.
    QString PlaylistFile() const;

    // Starts the player for the station; false when nothing was started.
    bool Start(const TStationInfo& station) override;
    // Closes the player program when it runs, without waiting for it: mpv is asked over its
    // socket, or sent SIGTERM when the socket is not there (yet); it is killed if it is still
    // there after 5 seconds.
    void Stop() override;
    bool SetPaused(bool paused) override {
        return Command(paused ? TPlayerCommand::Pause : TPlayerCommand::Play) != -1;
    }
    // mpv's volume over its IPC socket; Volume() is what mpv last reported (-1 until then).
    void SetVolume(double volume) override;
    double Volume() const override { return FReportedVolume; }
    // The 500 ms poll: elapsed time and song title.
    void Tick() override;

    // The elapsed milliseconds for ElapsedMs, else 0; -1 when nothing could be sent.
    int Command(TPlayerCommand command);
    void Close();
    bool Running() const;

    QStringList RecentStations; // "host:port", most recent first
    static QString PlaylistText(const QStringList& recent);
    // One entry's address: "host:port" or "host:port/mount" as http.
    static QString EntryAddress(const QString& entry);

    std::function<bool(const QString& warning)> ConfirmBitrate; // OK continues

    static const QString BitrateWarning;
    // What the user is told when the player program ended by itself; empty for a normal end.
    static QString EndMessage(const QString& program, int code, bool crashed);

private:
    void ConnectIpc();
    void ProcessEnded(int code, bool crashed);
    void Send(const QByteArray& json);
    void ReadIpc();

    TSettingsStore& FSettings;
    QString FDataDir;
    QPointer<QProcess> FProcess;
    std::unique_ptr<QLocalSocket> FIpc;
    QString FIpcPath;
    QTimer FConnectTimer;
    int FConnectTries = 0;
    double FTime = 0;
    QString FSong;
    QByteArray FIpcBuffer;
    bool FPausedByUs = false;
    double FVolume = 1.0;          // what the bar asked for, sent again on every connect
    double FReportedVolume = -1.0; // what mpv says
};
