#pragma once
// Recording a station as it is received, on a connection of its own (so any player kind can
// play meanwhile): MP3/ICY streams are written as they come with the ICY metadata taken out,
// the built-in player's framed streams as WAV. Files go to one folder under names made from the
// station and the time; a new file can start at each title change. A write that fails (a full
// disk, a read-only folder) stops the recording and keeps what was written.

#include "core/icymeta.h"
#include "core/stationinfo.h"
#include "framedstream.h"
#include "net/HttpProt.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// A file name for a recording: the station (and title, when there is one) and the time, with
// every character a file system or a shell could take for a path or a command made a blank;
// at most 120 characters before the extension, never empty, never starting with a dot.
QString RecordingName(const QString& station, const QString& title, const QDateTime& when,
                      const QString& extension);

// The 44-byte header of a PCM WAV file holding `dataBytes` of audio.
QByteArray WavHeader(const TWaveFormat& format, quint32 dataBytes);

class TStreamRecorder : public QObject {
    Q_OBJECT
public:
    explicit TStreamRecorder(QObject* parent = nullptr);
    ~TStreamRecorder() override;

    // Starts recording `station` into `folder` (made when missing). False, with the reason in
    // `error`, when the folder cannot be used.
    bool Start(const TStationInfo& station, const QString& folder, bool splitAtTitles,
               QString* error = nullptr);
    // Listens without writing: the last RingSeconds of audio are kept in memory, so that a
    // recording begun later (BeginFile) starts that much earlier.
    bool StartStandby(const TStationInfo& station, const QString& folder, bool splitAtTitles,
                      QString* error = nullptr);
    // Starts writing: the kept audio first, then what arrives. False when not listening.
    bool BeginFile();
    // Ends the recording; the file is complete.
    void Stop();
    bool Recording() const { return FActive && !FStandby; }
    bool Listening() const { return FActive; }
    const TStationInfo& Station() const { return FStation; }

    int RingSeconds = 30; // tests shorten it
    // Bytes kept for RingSeconds: from the stream's byte rate (icy-br, or the WAV format),
    // 320 kbit/s when unknown; never more than MaxRingBytes.
    qsizetype RingCapacity() const { return FRingCapacity; }
    qsizetype RingBytes() const { return FRing.size(); }
    static constexpr qsizetype MaxRingBytes = 2 * 1024 * 1024;
    // The files written so far, the last one still growing while recording.
    const QStringList& Files() const { return FFiles; }
    qint64 BytesWritten() const { return FWritten; }

    // Recording stopped by itself; the message is for the user.
    std::function<void(const QString& message)> OnError;
    // Prepares each request (the proxy settings), as the players' requests are prepared.
    std::function<void(THttpCli&)> OnBeforeGet;

    // The folder the program records to: the user's music folder.
    static QString DefaultFolder();

private:
    void HeaderEnded();
    void Data(const char* data, int count);
    bool OpenFile(const QString& title);
    void CloseFile();
    bool Write(QByteArrayView bytes);
    void Fail(const QString& message);
    void Title(const QString& title);

    THttpCli FHttp;
    TStationInfo FStation;
    QString FFolder;
    bool FSplit = false, FActive = false, FStopping = false;
    std::unique_ptr<TIcyMetaStripper> FStripper;
    std::unique_ptr<TFramedStreamReader> FFramed;
    std::optional<TWaveFormat> FWave; // a WAV recording
    QFile FFile;
    quint32 FFileData = 0; // audio bytes in the open file
    QString FLastTitle;
    QStringList FFiles;
    qint64 FWritten = 0;
    bool FStandby = false;
    QByteArray FRing; // the last audio while standing by, oldest first
    qsizetype FRingCapacity = 0;
    int FIcyKbps = 0;
    bool Keep(QByteArrayView audio);
    bool StartListening(const TStationInfo& station, const QString& folder, bool split,
                        bool standby, QString* error);
};
