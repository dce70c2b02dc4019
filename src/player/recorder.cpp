/*
 * Records a station's stream to files in a folder. StartListening issues an HTTP GET that asks for
 * ICY metadata. When the header arrives, HeaderEnded chooses between framed PCM, written as WAV,
 * and any other stream, stripped of ICY metadata and written as MP3, and it sizes a ring buffer.
 * Data sends each chunk's audio to the open file, or in standby into that ring; BeginFile ends
 * standby and writes the ring first. Title changes can start a new file, and every open or write
 * failure goes through Fail, which stops and reports.
 */
#include "recorder.h"

#include "core/error.h"

#include <QDir>
#include <QStandardPaths>
#include <QtEndian>

namespace {

void PutLE32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

void PutLE16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian<quint16>(v, b);
    out.append(b, 2);
}

} // namespace

QString RecordingName(const QString& station, const QString& title, const QDateTime& when,
                      const QString& extension) {
    // Control characters, DEL and the listed characters become blanks, runs of blanks collapse and
    // the base is cut to 120 characters: station "Jazz/FM" with title "A: B" gives "Jazz FM - A
    // B", followed by the time stamp and extension.
    QString base = station.trimmed().isEmpty() ? QStringLiteral("Station") : station.trimmed();
    if (!title.trimmed().isEmpty())
        base += " - " + title.trimmed();
    for (QChar& c : base)
        if (c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("/\\:*?\"<>|$`").contains(c))
            c = u' ';
    base = base.simplified().left(120).trimmed();
    while (base.startsWith('.') || base.startsWith(' ')) // no hidden file, no ".."
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("Station");
    return base + " " + when.toString("yyyy-MM-dd HH-mm-ss") + "." + extension;
}

// A 44-byte PCM header whose byte rate and block align are computed from rate, channels and bits:
// 44100 Hz, 2 channels and 16 bits give 176400 and 4. The RIFF size is 36 plus the data size.
QByteArray WavHeader(const TWaveFormat& f, quint32 dataBytes) {
    QByteArray h = "RIFF";
    PutLE32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    PutLE32(h, 16);
    PutLE16(h, 1); // PCM
    PutLE16(h, f.Channels);
    PutLE32(h, f.SampleRate);
    PutLE32(h, f.SampleRate * f.Channels * (f.BitsPerSample / 8));
    PutLE16(h, quint16(f.Channels * (f.BitsPerSample / 8)));
    PutLE16(h, f.BitsPerSample);
    h += "data";
    PutLE32(h, dataBytes);
    return h;
}

TStreamRecorder::TStreamRecorder(QObject* parent) : QObject(parent) {
    FHttp.ExtraHeaders = {QStringLiteral("Icy-MetaData: 1")};
    FHttp.OnHeaderEnd = [this](THttpCli*) { HeaderEnded(); };
    FHttp.OnDocData = [this](THttpCli*, const char* data, int count) { Data(data, count); };
    FHttp.OnStateChange = [this](THttpCli* h) {
        // The connection returning to ready while recording, and not through Stop, means the
        // station ended the stream.
        if (h->State() == httpReady && FActive && !FStopping)
            Fail("Recording stopped: the station closed the stream. What was recorded is in " +
                 FFolder + ".");
    };
}

TStreamRecorder::~TStreamRecorder() {
    // Detached first, so the abort in Stop cannot call back into this object while it is being
    // destroyed.
    FHttp.OnStateChange = nullptr;
    Stop();
}

QString TStreamRecorder::DefaultFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return music.isEmpty() ? QDir::homePath() + "/Music" : music;
}

bool TStreamRecorder::Start(const TStationInfo& station, const QString& folder, bool splitAtTitles,
                            QString* error) {
    return StartListening(station, folder, splitAtTitles, false, error);
}

bool TStreamRecorder::StartStandby(const TStationInfo& station, const QString& folder,
                                   bool splitAtTitles, QString* error) {
    return StartListening(station, folder, splitAtTitles, true, error);
}

// False only when not listening or when the file cannot be opened or written; already recording
// counts as success.
bool TStreamRecorder::BeginFile() {
    if (!FActive)
        return false;
    if (!FStandby)
        return true;
    FStandby = false;
    if (!FStripper && !FFramed)
        return true; // the header has not come yet: the file opens with it
    // When splitting, the file is named after the last title seen in standby. The ring goes in
    // first, so the recording begins up to RingSeconds before this call.
    if (!OpenFile(FSplit ? FLastTitle : QString()))
        return false;
    const QByteArray kept = std::exchange(FRing, QByteArray());
    return Write(kept);
}

bool TStreamRecorder::Keep(QByteArrayView audio) {
    FRing.append(audio.data(), audio.size());
    // Example: with a capacity of 100, 90 bytes kept and 30 more arriving, the oldest 20 go.
    if (FRing.size() > FRingCapacity)
        FRing.remove(0, FRing.size() - FRingCapacity); // the oldest goes
    return true;
}

bool TStreamRecorder::StartListening(const TStationInfo& station, const QString& folder,
                                     bool splitAtTitles, bool standby, QString* error) {
    Stop();
    FStandby = standby;
    FRing.clear();
    FIcyKbps = 0;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = "The folder " + folder + " cannot be made.";
        return false;
    }
    FStation = station;
    FFolder = folder;
    FSplit = splitAtTitles;
    FFiles.clear();
    FWritten = 0;
    FLastTitle = station.SongTitle;
    FStripper.reset();
    FFramed.reset();
    FWave.reset();
    FHttp.URL = station.StreamURL.isEmpty() ? "http://" + station.Address + ":" + station.Port + "/"
                                            : station.StreamURL;
    FActive = true;
    if (OnBeforeGet)
        OnBeforeGet(FHttp);
    try {
        // A thrown EError becomes a false result with its message, and nothing stays active.
        FHttp.GetAsyncWhenReady();
    } catch (const EError& e) {
        FActive = false;
        if (error)
            *error = e.Message();
        return false;
    }
    return true;
}

void TStreamRecorder::Stop() {
    // FStopping keeps the abort's state change from being reported as the station closing the
    // stream.
    FStopping = true;
    if (FHttp.State() != httpReady)
        FHttp.Abort();
    CloseFile();
    FActive = false;
    FStopping = false;
    FStandby = false;
    FRing = QByteArray(); // its memory too
}

void TStreamRecorder::Fail(const QString& message) {
    Stop();
    if (OnError)
        OnError(message);
}

void TStreamRecorder::HeaderEnded() {
    const TStreamHeader framed = ExamineStreamHeader(FHttp.HeaderLines);
    // Framed PCM is recorded only with at least one channel and whole-byte samples. Otherwise a
    // non-2xx status fails, with 0 let through, and anything else is taken as an ICY stream.
    if (framed.Verdict == TStreamHeader::TVerdict::Play && framed.Format.IsPcm() &&
        framed.Format.Channels > 0 && framed.Format.BitsPerSample % 8 == 0) {
        FWave = framed.Format;
        FFramed = std::make_unique<TFramedStreamReader>(8 * 1024);
    } else if (FHttp.StatusCode / 100 != 2 && FHttp.StatusCode != 0) {
        Fail(QString("Recording stopped: the station answered %1 %2.")
                 .arg(FHttp.StatusCode)
                 .arg(FHttp.ReasonText));
        return;
    } else {
        int metaInt = 0;
        // The metadata interval is bounded to 0..1 MiB, and icy-br to 0..10000 after taking the
        // part before a comma.
        for (const QString& line : FHttp.HeaderLines)
            if (line.startsWith("icy-metaint:", Qt::CaseInsensitive))
                metaInt = qBound(0, line.mid(12).trimmed().toInt(), 1 << 20);
            else if (line.startsWith("icy-br:", Qt::CaseInsensitive))
                FIcyKbps = qBound(0, line.mid(7).trimmed().section(',', 0, 0).toInt(), 10000);
        FStripper = std::make_unique<TIcyMetaStripper>(metaInt);
    }
    // Bytes per second are the PCM rate, or kbps times 125; without icy-br, 320 kbps is assumed,
    // which is 40000 bytes per second. The ring holds RingSeconds of that, at most MaxRingBytes.
    const qint64 byteRate =
        FWave ? qint64(FWave->SampleRate) * FWave->Channels * (FWave->BitsPerSample / 8)
              : qint64(FIcyKbps > 0 ? FIcyKbps : 320) * 125;
    FRingCapacity = qsizetype(qMin<qint64>(byteRate * RingSeconds, MaxRingBytes));
    if (FStandby)
        return;
    if (!OpenFile(FSplit ? FLastTitle : QString()))
        return;
}

bool TStreamRecorder::OpenFile(const QString& title) {
    CloseFile();
    const QString name = RecordingName(FStation.Name, title, QDateTime::currentDateTime(),
                                       FWave ? QStringLiteral("wav") : QStringLiteral("mp3"));
    FFile.setFileName(QDir(FFolder).filePath(name));
    // A free name is created new; when the name is taken, the existing file is overwritten.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
        !FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Fail("Recording stopped: " + FFile.fileName() + " cannot be written (" +
             FFile.errorString() + ").");
        return false;
    }
    FFiles << FFile.fileName();
    FFileData = 0;
    // The placeholder header has a zero data size; CloseFile rewrites it with the real sizes.
    if (FWave && FFile.write(WavHeader(*FWave, 0)) != 44) {
        Fail("Recording stopped: " + FFile.fileName() + " cannot be written (" +
             FFile.errorString() + ").");
        return false;
    }
    return true;
}

void TStreamRecorder::CloseFile() {
    if (!FFile.isOpen())
        return;
    if (FWave && FFile.seek(0))
        FFile.write(WavHeader(*FWave, FFileData)); // the sizes, now known
    FFile.close();
}

bool TStreamRecorder::Write(QByteArrayView bytes) {
    if (bytes.isEmpty() || !FFile.isOpen())
        return true;
    // Flushed at once: a full disk shows at this write, not at the close.
    if (FFile.write(bytes.data(), bytes.size()) != bytes.size() || !FFile.flush()) {
        const QString file = FFile.fileName(), why = FFile.errorString();
        Fail("Recording stopped: " + file + " could not be written (" + why +
             "). What was recorded so far is kept.");
        return false;
    }
    // FFileData counts the current file for its WAV header; FWritten counts the whole recording.
    FFileData += quint32(bytes.size());
    FWritten += bytes.size();
    return true;
}

void TStreamRecorder::Title(const QString& title) {
    // A repeated title changes nothing. In standby the title is only remembered, for BeginFile to
    // name the file.
    if (title == FLastTitle)
        return;
    FLastTitle = title;
    if (FSplit && !FStandby)
        OpenFile(title);
}

void TStreamRecorder::Data(const char* data, int count) {
    if (!FActive)
        return;
    const QByteArrayView bytes(data, count);
    if (FFramed) {
        const TFramedStreamReader::TPass pass = FFramed->Feed(bytes);
        // The title is applied before the pass's audio, so a split puts this pass's audio in the
        // new file. FActive is checked again because opening that file can fail and stop
        // recording.
        if (pass.Title)
            Title(*pass.Title);
        if (FActive && FStandby)
            Keep(pass.Audio);
        else if (FActive)
            Write(pass.Audio);
        return;
    }
    if (!FStripper)
        return;
    const TIcyMetaStripper::TOut out = FStripper->Feed(bytes);
    // Audio before a title change goes to the file of the title before.
    if (FStandby ? !Keep(out.Audio) : !Write(out.Audio))
        return;
    // Reached only when the audio was kept or written; a failed write has already stopped
    // recording, and its titles are not applied.
    for (const QString& t : out.Titles)
        Title(t);
}
