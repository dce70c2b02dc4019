/*
 * Turns received bytes into parsed IRC lines. The splitter buffers what the socket delivers and
 * hands out one complete line at a time. The parser cuts such a line into prefix, command word and
 * parameters, as views into the line's bytes. It allocates only when the bytes are not valid UTF-8
 * and must be re-encoded into the line's own buffer.
 */
#include "ircline.h"

#include "core/netutils.h"

#include <cstring>

namespace {

constexpr qsizetype MaxPart = 512;

// At most MaxPart bytes, never ending inside a multi-byte character.
TIrcPart Part(QByteArrayView text) {
    if (text.size() <= MaxPart)
        return text;
    qsizetype cut = MaxPart;
    // Continuation bytes look like 10xxxxxx. Stepping back over them keeps a split character out
    // whole: with a 3-byte character at 511..513, byte 512 is a continuation byte, so the cut
    // lands at 511.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.first(cut);
}

qsizetype IndexOf(QByteArrayView text, char c) {
    if (text.isEmpty())
        return -1; // an empty view may have no data pointer, which memchr must not get
    const void* found = std::memchr(text.data(), c, size_t(text.size()));
    return found ? static_cast<const char*>(found) - text.data() : -1;
}

qsizetype IndexOfBlank(QByteArrayView text) {
    return IndexOf(text, ' ');
}

} // namespace

TIrcLine ParseIrcLine(QByteArrayView bytes) {
    TIrcLine line;
    line.Own = bytes.toByteArray();
    ParseIrcLine(line.Own, line);
    return line;
}

void ParseIrcLine(QByteArrayView bytes, TIrcLine& line) {
    // Only slots below Filled can still hold views from the last parse, so clearing those leaves
    // every slot empty.
    std::fill_n(line.Slots.begin(), line.Filled, TIrcPart());
    QByteArrayView rest = bytes;
    if (!IsAscii(bytes) && !bytes.isValidUtf8()) {
        line.Own = NetText(bytes).toUtf8(); // Windows-1252, now as UTF-8
        rest = line.Own;
    }
    // The named parts are stored once, at the end.
    TIrcPart nick, address, command, unparsed;
    int filled = 0;
    if (rest.startsWith(':')) {
        const qsizetype blank = IndexOfBlank(rest);
        // With no blank, the line is a prefix alone: rest becomes empty, no command is found and
        // Filled stays 1.
        const QByteArrayView prefix = blank < 0 ? rest.sliced(1) : rest.sliced(1, blank - 1);
        const TIrcPart whole = Part(prefix);
        line.Slots[0] = whole;
        filled = 1;
        if (const qsizetype bang = IndexOf(prefix, '!'); bang >= 0) {
            nick = Part(prefix.first(bang));
            address = Part(prefix.sliced(bang + 1));
        } else {
            address = whole;
        }
        rest = blank < 0 ? QByteArrayView() : rest.sliced(blank + 1);
    }
    if (const qsizetype blank = IndexOfBlank(rest); blank < 0) {
        unparsed = Part(rest); // no blank: no command word
    } else {
        command = Part(rest.first(blank));
        line.Slots[1] = command;
        rest = rest.sliced(blank + 1);
        unparsed = Part(rest);
        int slot = 2;
        // For "PRIVMSG #a :hi there": slot 2 is "#a", slot 3 is "hi there", and Filled ends at 4.
        while (!rest.isEmpty() && slot < TIrcLine::SlotCount) {
            if (rest.front() == ':') {
                line.Slots[size_t(slot++)] = Part(rest.sliced(1));
                break;
            }
            // The last slot keeps any blanks and any leading colon.
            if (slot == TIrcLine::SlotCount - 1) {
                line.Slots[size_t(slot++)] = Part(rest); // no more room: the rest as it stands
                break;
            }
            const qsizetype next = IndexOfBlank(rest);
            line.Slots[size_t(slot++)] = Part(next < 0 ? rest : rest.first(next));
            rest = next < 0 ? QByteArrayView() : rest.sliced(next + 1);
        }
        filled = slot;
    }
    line.PrefixNick = nick;
    line.PrefixAddress = address;
    line.Command = command;
    line.Rest = unparsed;
    line.Filled = filled;
}

void TIrcLineSplitter::Feed(QByteArrayView data) {
    // Compacting only once the taken bytes reach half the buffer keeps the copying proportional to
    // the data fed.
    if (FStart > 0 && FStart >= FBuffer.size() / 2) {
        FBuffer.remove(0, FStart); // compact now and then, not on every line
        FStart = 0;
    }
    FBuffer.append(data.data(), data.size());
}

std::optional<QByteArray> TIrcLineSplitter::Next() {
    for (;;) {
        const qsizetype lf = FBuffer.indexOf('\n', FStart);
        if (lf < 0) {
            // The end of this line has not arrived yet, so FDiscarding drops its remainder up to
            // the next LF.
            if (Buffered() > MaxLineBytes) {
                FDiscarding = true; // the line goes, up to its end
                Clear();
            }
            return std::nullopt;
        }
        qsizetype end = lf;
        const qsizetype cr = FBuffer.indexOf('\r', FStart);
        // "A\rB\n" gives "A", then "B" from the same LF. A CR right before the LF ends nothing and
        // is removed below.
        if (cr >= 0 && cr < lf && cr != lf - 1)
            end = cr;
        QByteArray line = FBuffer.mid(FStart, end - FStart);
        FStart = end + 1;
        if (FDiscarding) {
            FDiscarding = false;
            continue;
        }
        line.replace("\r", "").replace("\n", "");
        // A line whose end came in the same feed can still be overlong; it is skipped.
        if (line.size() > MaxLineBytes)
            continue;
        if (!line.isEmpty())
            return line;
    }
}

void TIrcLineSplitter::Clear() {
    FBuffer.clear();
    FStart = 0;
}
