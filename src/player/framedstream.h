#pragma once
// The built-in player's stream format, over bytes: the response header of a "Windows Audio"
// station (status, icy-name, the wave format announced in icy-genre) and its framed body
// (frame magic EAF09BCC, little-endian length, payload; info records carry title and delay).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct TWaveFormat {
    QByteArray Block; // the format block as the station sent it
    uint16_t FormatTag = 0, Channels = 0, BlockAlign = 0, BitsPerSample = 0;
    uint32_t SampleRate = 0, ByteRate = 0;
    bool IsPcm() const { return FormatTag == 1; }
};
// Reads the fields of a wave format block; empty when it is too short.
std::optional<TWaveFormat> ReadWaveFormat(const QByteArray& block);

struct TStreamHeader {
    enum class TVerdict {
        Play,
        ServerError,
        NotWindowsAudio,
        NoHeaderInfo
    } Verdict = TVerdict::Play;
    int Status = 0;
    QString Message;     // the text to show for an error verdict
    QString StationName; // from icy-name
    TWaveFormat Format;
};
// Examines the header lines in order, as the built-in player does.
TStreamHeader ExamineStreamHeader(const QStringList& lines);

class TFramedStreamReader {
public:
    // `bufferBytes`: how much must have arrived before playing starts (and after a gap).
    explicit TFramedStreamReader(int bufferBytes);

    struct TPass {
        QByteArray Audio;             // whole frames' audio, for the device as one block
        std::optional<QString> Title; // from the last information record of this pass
        std::optional<uint32_t> TitleDelay;
        std::optional<QString> BufferingText; // "Buffering %d of %d..." while not yet playing
        bool StartedPlaying = false;          // playing began in this pass
    };
    TPass Feed(QByteArrayView chunk);
    // The device queue ran empty: buffer again before playing resumes.
    void StopPlaying() { FPlaying = false; }
    bool Playing() const { return FPlaying; }
    qsizetype Buffered() const { return FBuffer.size(); }

    // A frame announcing more than this is taken as damaged data.
    static constexpr uint32_t MaxPayload = 4u << 20;

private:
    QByteArray FBuffer;
    int FBufferBytes;
    bool FResync = true;
    bool FPlaying = false;
};
