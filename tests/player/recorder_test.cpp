// Recording: ICY metadata taken out of the audio, file names, WAV headers, and the recorder
// against demo stations of our own (MP3 over ICY, and framed PCM).

#include "core/icymeta.h"
#include "demostation.h"
#include "platform/registry.h"
#include "player/audiooutput.h"
#include "player/recorder.h"
#include "player/ui/player_main.h"
#include "settings/settingsstore.h"
#include "stationvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Wraps text as one ICY metadata block: zero bytes pad it to a multiple of 16, and one leading
// byte gives its length in 16-byte units. For example, "StreamTitle='One';" is 18 bytes, gains (16
// - 2) % 16 = 14 zeros to reach 32, and gets the length byte 2. Text already a multiple of 16 gets
// no padding.
QByteArray MetaBlock(const QByteArray& text) {
    QByteArray block = text;
    block.append(QByteArray((16 - block.size() % 16) % 16, '\0'));
    return char(block.size() / 16) + block;
}

TEST(IcyMetaStripper, AudioOutTitlesApartInAnyPieces) {
    // With a metadata interval of 4, every fourth audio byte is followed by a length byte. The
    // single zero byte after "efgh" is an empty metadata block that gives no title, and the second
    // block (31 bytes, padded to 32) carries a StreamUrl field after the title.
    const QByteArray stream = "abcd" + MetaBlock("StreamTitle='One';") + "efgh" +
                              QByteArray(1, '\0') + "ijkl" +
                              MetaBlock("StreamTitle='Two';StreamUrl='';") + "mn";
    // Piece sizes of 1, 3 and 7 cut the stream inside length bytes and inside metadata blocks, so
    // the stripper has to carry partial state from one Feed call to the next. The last size feeds
    // everything at once.
    for (int piece : {1, 3, 7, int(stream.size())}) {
        TIcyMetaStripper stripper(4);
        QByteArray audio;
        QStringList titles;
        for (int at = 0; at < stream.size(); at += piece) {
            const TIcyMetaStripper::TOut out = stripper.Feed(
                QByteArrayView(stream).sliced(at, qMin<qsizetype>(piece, stream.size() - at)));
            audio += out.Audio;
            titles += out.Titles;
        }
        EXPECT_EQ(audio, "abcdefghijklmn") << piece;
        EXPECT_EQ(titles, (QStringList{"One", "Two"})) << piece;
    }
    // An interval of 0 means no metadata is expected, so every byte passes through as audio,
    // including a byte that would otherwise read as a length.
    TIcyMetaStripper none(0);
    EXPECT_EQ(none.Feed("raw\x01bytes").Audio, "raw\x01bytes");
}

// The expected names show what RecordingName does with each input. Slashes, colons, quotes and
// question marks are dropped, and a path climbing out of the folder keeps only its words. A
// station made only of dots, or an empty one, becomes "Station". Line breaks, "$" and backticks
// become single spaces.
TEST(Recording, NamesStayInTheirFolder) {
    const QDateTime when(QDate(2026, 12, 13), QTime(14, 5, 9));
    struct Case {
        QString Station, Title, Want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Jazz FM", "", "Jazz FM 2026-12-13 14-05-09.mp3"},
             {"Jazz FM", "Miles / Davis: So \"What\"?",
              "Jazz FM - Miles Davis So What 2026-12-13 14-05-09.mp3"},
             {"../../etc/passwd", "", "etc passwd 2026-12-13 14-05-09.mp3"},
             {"...", "", "Station 2026-12-13 14-05-09.mp3"},
             {"", "", "Station 2026-12-13 14-05-09.mp3"},
             {"a\r\nb$(rm -rf)`x`", "", "a b (rm -rf) x 2026-12-13 14-05-09.mp3"}})
        EXPECT_EQ(RecordingName(c.Station, c.Title, when, "mp3"), c.Want)
            << c.Station.toStdString();
    // A 500-character station name is cut so that the name part stays within 120 characters. The
    // 24 extra characters cover the space, the time stamp and the extension.
    EXPECT_LE(RecordingName(QString(500, 'x'), "", when, "mp3").size(), 120 + 24);

    TWaveFormat f;
    f.Channels = 2;
    f.SampleRate = 11025;
    f.BitsPerSample = 16;
    // Only the channels, sample rate and bit depth are set, so the header derives the rest. The
    // byte rate is 11025 × 2 channels × 2 bytes = 44100. The RIFF size at offset 4 is 1000 + 36 =
    // 1036, and offset 40 holds the 1000 data bytes.
    const QByteArray h = WavHeader(f, 1000);
    ASSERT_EQ(h.size(), 44);
    EXPECT_TRUE(h.startsWith("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(h.constData() + 4), 1036u);
    EXPECT_EQ(qFromLittleEndian<quint32>(h.constData() + 28), 44100u); // byte rate
    EXPECT_EQ(qFromLittleEndian<quint32>(h.constData() + 40), 1000u);
}

// A framed station is given no data because it makes its own PCM, while an MP3 station loops the
// demo file. One second per title makes titles change quickly. EXPECT is used instead of ASSERT
// because gtest's ASSERT macros can only return from a void function.
std::unique_ptr<TDemoStation> Demo(bool framed, const QStringList& titles) {
    QFile loop(QStringLiteral(SONAVIRE_DATA_DIR) + "/demo-loop.mp3");
    loop.open(QIODevice::ReadOnly);
    TDemoStationConfig config;
    config.Framed = framed;
    config.Name = framed ? "Framed Demo" : "MP3 Demo";
    config.Titles = titles;
    config.TitleSeconds = 1;
    auto s = std::make_unique<TDemoStation>(config, framed ? QByteArray() : loop.readAll());
    QString error;
    EXPECT_TRUE(s->Start(&error)) << error.toStdString();
    return s;
}

// The port is read from the demo's configuration after Start, and StationAt copies it to both the
// stream port and the query port.
TStationInfo StationOf(const TDemoStation& demo) {
    TStationInfo s = StationAt("127.0.0.1", QString::number(demo.Config().Port));
    s.Name = demo.Config().Name;
    return s;
}

// The recorder is started with its third argument true, into a "music" folder that does not exist
// yet. Waiting for three files means titles have changed more than once. Each file must hold none
// of the stripped metadata, and the file sizes must add up to the BytesWritten count.
TEST(Recorder, AnIcyStreamWithoutItsMetadataAFileForEachTitle) {
    auto demo = Demo(false, {"First - Song", "Second - Song"});
    QTemporaryDir dir;
    TStreamRecorder recorder;
    QStringList errors;
    recorder.OnError = [&](const QString& e) { errors << e; };
    ASSERT_TRUE(recorder.Start(StationOf(*demo), dir.filePath("music"), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.Files().size() >= 3; }, 10000))
        << recorder.Files().join('\n').toStdString();
    recorder.Stop();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    qint64 total = 0;
    for (const QString& path : recorder.Files()) {
        EXPECT_TRUE(path.startsWith(dir.filePath("music/MP3 Demo"))) << path.toStdString();
        EXPECT_TRUE(path.endsWith(".mp3"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        EXPECT_FALSE(data.contains("StreamTitle")) << path.toStdString();
        total += data.size();
    }
    EXPECT_EQ(total, recorder.BytesWritten());
    EXPECT_GT(total, 10000);
    EXPECT_TRUE(recorder.Files().join('\n').contains("Second - Song"));
}

// With the third argument false, a framed stream goes to one WAV file. The data size at offset 40
// must equal the file size minus the 44-byte header, so the header has to hold the final length
// once Stop returns.
TEST(Recorder, AFramedStreamAsWav) {
    auto demo = Demo(true, {"Framed - Song"});
    QTemporaryDir dir;
    TStreamRecorder recorder;
    ASSERT_TRUE(recorder.Start(StationOf(*demo), dir.path(), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.BytesWritten() > 30000; }, 10000));
    recorder.Stop();
    ASSERT_EQ(recorder.Files().size(), 1);
    QFile f(recorder.Files().first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("RIFF"));
    EXPECT_EQ(data.mid(8, 4), "WAVE");
    EXPECT_EQ(qFromLittleEndian<quint32>(data.constData() + 40), quint32(data.size() - 44));
}

// The bar plays through a null audio output, so no sound device is needed, and it records into a
// folder where each possible file name links to /dev/full. Every write therefore fails, and the
// test expects the recording to stop with a message while the station keeps playing.
TEST(Recorder, AFullDiskStopsTheRecordingKeepsTheFileAndThePlayerPlays) {
    auto demo = Demo(true, {"Framed - Song"});
    QTemporaryDir dir;
    QTemporaryDir home;
    TRegistry reg(home.filePath("r.ini"));
    TSettingsStore settings(reg);
    Tplayer_form bar(&settings);
    bar.SetDataDir(home.path());
    bar.SetAudioOutputFactory([] { return std::make_unique<TNullAudioOutput>(); });
    QStringList errors;
    bar.ShowError = [&](const QString& e) { errors << e; };
    bar.RecordFolder = dir.path();
    TStationInfo s = StationOf(*demo);
    s.StreamType = 1;
    bar.LaunchServer(s);
    ASSERT_TRUE(bar.record_butt->isEnabled());
    // Every name the next seconds could give leads to a full device.
    const QDateTime now = QDateTime::currentDateTime();
    // Six seconds of names, each with the station's name, no title and the WAV extension, cover
    // whichever second the recording starts in. Each name is a link to the full device.
    for (int i = 0; i < 6; ++i)
        QFile::link(
            "/dev/full",
            QDir(dir.path()).filePath(RecordingName("Framed Demo", "", now.addSecs(i), "wav")));
    bar.record_butt->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_TRUE(errors.first().startsWith("Recording stopped: ")) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains("could not be written") ||
                errors.first().contains("cannot be written"))
        << errors.first().toStdString();
    EXPECT_FALSE(bar.record_butt->isChecked());
    EXPECT_TRUE(bar.Active()); // the station plays on
    EXPECT_FALSE(bar.Recorder().Recording());

    // A folder that cannot be made: recording does not start, and says why.
    errors.clear();
    // /proc does not accept new folders, so the recording fails at once. The button is checked
    // again right after the click, without waiting.
    bar.RecordFolder = "/proc/sonavire-cannot-be-made";
    bar.record_butt->setChecked(true);
    EXPECT_FALSE(bar.record_butt->isChecked());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("cannot be made")) << errors.first().toStdString();
    bar.StopPlayer();
    // Once the player stops, the record button is disabled.
    EXPECT_FALSE(bar.record_butt->isEnabled());
}

// With RingSeconds at 1 and icy-br at 128, the standby ring holds 128000 / 8 = 16000 bytes.
// Waiting 1.5 s more shows that the ring stays at that size and does not grow.
TEST(Recorder, KeepsTheLastSecondsAndBeginsWithThem) {
    auto demo = Demo(false, {"Kept - Song"});
    QTemporaryDir dir;
    TStreamRecorder recorder;
    recorder.RingSeconds = 1;
    ASSERT_TRUE(recorder.StartStandby(StationOf(*demo), dir.path(), false));
    // icy-br 128: 16,000 bytes a second are kept, never more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.RingBytes() >= 16000; }, 10000));
    EXPECT_EQ(recorder.RingCapacity(), 16000);
    QTest::qWait(1500);
    EXPECT_EQ(recorder.RingBytes(), 16000);
    EXPECT_TRUE(recorder.Files().isEmpty()); // nothing written while standing by
    EXPECT_FALSE(recorder.Recording());
    // BeginFile writes the kept bytes first, so BytesWritten is already at least 16000 right after
    // it returns. Stop then empties the ring.
    ASSERT_TRUE(recorder.BeginFile());
    EXPECT_TRUE(recorder.Recording());
    EXPECT_GE(recorder.BytesWritten(), 16000);
    recorder.Stop();
    EXPECT_EQ(recorder.RingBytes(), 0);
    ASSERT_EQ(recorder.Files().size(), 1);
    EXPECT_GE(QFileInfo(recorder.Files().first()).size(), 16000);
}

// Checking the alert action stores "recordalerts" as "1", and launching a station then keeps a
// standby ring. RecordAlertSong only acts on the station that is playing, named as host:port.
// Unchecking the button goes back to standby, stopping the player ends it, and exactly one file
// remains.
TEST(Recorder, AnAlertAnsweredWithListenRecordsWhatPlaysWithItsKeptSeconds) {
    auto demo = Demo(true, {"Framed - Song"});
    QTemporaryDir dir, home;
    TRegistry reg(home.filePath("r.ini"));
    TSettingsStore settings(reg);
    Tplayer_form bar(&settings);
    bar.SetDataDir(home.path());
    bar.SetAudioOutputFactory([] { return std::make_unique<TNullAudioOutput>(); });
    bar.RecordFolder = dir.path();
    bar.alert_act->setChecked(true);
    EXPECT_EQ(settings.ReadSetting("recordalerts"), "1");
    TStationInfo s = StationOf(*demo);
    s.StreamType = 1;
    bar.LaunchServer(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.Recorder().RingBytes() > 20000; }, 10000));
    EXPECT_FALSE(bar.RecordAlertSong("127.0.0.1:1")); // another station
    const qsizetype kept = bar.Recorder().RingBytes();
    EXPECT_TRUE(bar.RecordAlertSong("127.0.0.1:" + s.Port));
    EXPECT_TRUE(bar.record_butt->isChecked());
    EXPECT_TRUE(bar.Recorder().Recording());
    EXPECT_GE(bar.Recorder().BytesWritten(), kept);
    bar.record_butt->setChecked(false);
    EXPECT_TRUE(bar.Recorder().Listening()); // standing by again
    bar.StopPlayer();
    EXPECT_FALSE(bar.Recorder().Listening());
    ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
