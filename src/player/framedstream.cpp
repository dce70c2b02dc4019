/*
 * Parses the built-in player's stream from raw bytes. ExamineStreamHeader walks the response
 * header lines in order and stops at the first decisive one, taking the wave format from a Base64
 * field inside icy-genre through ReadWaveFormat. TFramedStreamReader then takes body chunks as
 * they arrive: it drops bytes until a frame magic appears, holds data back until its buffering
 * threshold is passed, and then splits each complete frame into audio or an information record,
 * keeping a partial frame for the next chunk.
 */
#include "framedstream.h"

#include "core/netutils.h"

namespace {

constexpr char FrameMagicBytes[4] = {char(0xCC), char(0x9B), char(0xF0), char(0xEA)};
constexpr char InfoMagicBytes[4] = {char(0xCD), char(0x9B), char(0xF0), char(0xEA)};

// Assembles four bytes least significant first, so bytes 01 02 00 00 give 513; each byte goes
// through uint8_t so a negative char does not sign-extend.
uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint16_t Le16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

} // namespace

// Fields sit at fixed offsets: tag 0, channels 2, sample rate 4, byte rate 8, block align 12, bits
// 14; a longer block is accepted and kept whole in Block.
std::optional<TWaveFormat> ReadWaveFormat(const QByteArray& block) {
    if (block.size() < 16)
        return std::nullopt;
    TWaveFormat f;
    f.Block = block;
    const char* p = block.constData();
    f.FormatTag = Le16(p);
    f.Channels = Le16(p + 2);
    f.SampleRate = Le32(p + 4);
    f.ByteRate = Le32(p + 8);
    f.BlockAlign = Le16(p + 12);
    f.BitsPerSample = Le16(p + 14);
    return f;
}

TStreamHeader ExamineStreamHeader(const QStringList& lines) {
    TStreamHeader h;
    for (const QString& line : lines) {
        // A status line sets Status from the three characters after the first blank: "HTTP/1.0 404
        // Not Found" gives 404, which is above 400 and ends the examination with "404 Not Found"
        // as the message; 400 or lower goes on to the next line.
        if (line.startsWith("ICY") || line.startsWith("HTTP/1.")) {
            const qsizetype blank = line.indexOf(' ');
            const QString text = blank < 0 ? QString() : line.mid(blank + 1);
            h.Status = text.left(3).toInt();
            if (h.Status > 400) {
                h.Verdict = TStreamHeader::TVerdict::ServerError;
                h.Message =
                    h.Status == 401 ? "This server is not currently broadcasting\r\n" + text : text;
                return h;
            }
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = line.left(colon).toLower();
        if (name == "icy-name") {
            if (h.StationName.isEmpty())
                h.StationName = line.mid(colon + 1).trimmed();
        } else if (name == "icy-genre") {
            QString value = line.mid(colon + 1);
            value.remove(QChar('\0')).remove('\r').remove('\n');
            // The format is the second tab-separated field of icy-genre, so the value must start
            // with a tab; anything else ends the examination at once.
            if (!value.startsWith('\t')) {
                h.Verdict = TStreamHeader::TVerdict::NotWindowsAudio;
                h.Message = "Not a Windows Audio Server";
                return h;
            }
            const QString encoded = value.section('\t', 1, 1);
            if (encoded.isEmpty()) {
                h.Verdict = TStreamHeader::TVerdict::NoHeaderInfo;
                h.Message = "No header info";
                return h;
            }
            // The block is as long as three quarters of its Base64 text, never more.
            const QByteArray text = encoded.toLatin1();
            // Example: 24 Base64 characters give an 18-byte buffer, then shrunk to the count
            // Base64Decode returns.
            QByteArray block(text.size() * 3 / 4, '\0');
            block.resize(
                Base64Decode(text, reinterpret_cast<uint8_t*>(block.data()), int(block.size())));
            const auto format = ReadWaveFormat(block);
            if (!format) {
                h.Verdict = TStreamHeader::TVerdict::NoHeaderInfo;
                h.Message = "No header info";
                return h;
            }
            h.Format = *format;
        }
    }
    // No icy-genre line with a usable format was seen, so an otherwise clean header is still
    // refused.
    if (h.Format.Block.isEmpty()) {
        h.Verdict = TStreamHeader::TVerdict::NotWindowsAudio;
        h.Message = "Not a Windows Audio Server";
    }
    return h;
}

TFramedStreamReader::TFramedStreamReader(int bufferBytes) : FBufferBytes(bufferBytes) {}

TFramedStreamReader::TPass TFramedStreamReader::Feed(QByteArrayView chunk) {
    TPass pass;
    // While resyncing, each chunk is scanned for the frame magic and everything before it is
    // dropped; a chunk without one is dropped whole.
    if (FResync) {
        qsizetype found = -1;
        for (qsizetype i = 0; i + 8 <= chunk.size(); ++i)
            if (memcmp(chunk.data() + i, FrameMagicBytes, 4) == 0) {
                found = i;
                break;
            }
        if (found < 0)
            return pass; // nothing to keep yet
        chunk = chunk.sliced(found);
        FResync = false;
    }
    FBuffer.append(chunk.data(), chunk.size());
    if (FBuffer.size() <= 8)
        return pass;
    // Before playing, data only accumulates: with bufferBytes 8192 and 5000 bytes held the pass
    // reports "Buffering 5000 of 8192..."; parsing starts once the buffer holds more than
    // bufferBytes.
    if (!FPlaying && FBuffer.size() <= FBufferBytes) {
        pass.BufferingText = QString("Buffering %1 of %2...").arg(FBuffer.size()).arg(FBufferBytes);
        return pass;
    }
    if (!FPlaying) {
        FPlaying = true;
        pass.StartedPlaying = true;
    }
    qsizetype pos = 0;
    // Each frame is an 8-byte header (magic, then payload length) and its payload: 150 bytes
    // holding a frame of length 100 consume 108, and the other 42 wait for more data.
    while (FBuffer.size() - pos >= 8) {
        const char* frame = FBuffer.constData() + pos;
        const uint32_t length = Le32(frame + 4);
        if (memcmp(frame, FrameMagicBytes, 4) != 0 || length > MaxPayload) {
            // Lost the frame boundaries: drop everything, this pass's audio included.
            FBuffer.clear();
            FResync = true;
            pass.Audio.clear();
            return pass;
        }
        if (FBuffer.size() - pos < 8 + qsizetype(length))
            break;
        const char* payload = frame + 8;
        if (length >= 4 && memcmp(payload, InfoMagicBytes, 4) == 0) {
            // Information record: skip 4 bytes after the magic, then tagged items.
            qsizetype i = 8;
            while (i < qsizetype(length)) {
                const char tag = payload[i++];
                if (tag == 1 && i + 4 <= qsizetype(length)) {
                    pass.TitleDelay = Le32(payload + i);
                    i += 4;
                } else if (tag == 2) {
                    const qsizetype end = QByteArrayView(payload + i, length - i).indexOf('\0');
                    const qsizetype n = end < 0 ? length - i : end;
                    pass.Title = NetText(QByteArrayView(payload + i, n));
                    i += n + 1;
                } else {
                    break;
                }
            }
        } else {
            pass.Audio.append(payload, length);
        }
        pos += 8 + length;
    }
    // Only whole frames are removed, so a partial frame stays at the front for the next chunk.
    FBuffer.remove(0, pos);
    return pass;
}
