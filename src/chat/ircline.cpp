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
    std::fill_n(line.Slots.begin(), line.Filled, TIrcPart());
    line.Filled = 0;
    line.PrefixNick = line.PrefixAddress = line.Command = line.Rest = {};
    QByteArrayView rest = bytes;
    if (!IsAscii(bytes) && !bytes.isValidUtf8()) {
        line.Own = NetText(bytes).toUtf8(); // Windows-1252, now as UTF-8
        rest = line.Own;
    }
    if (rest.startsWith(':')) {
        const qsizetype blank = IndexOfBlank(rest);
        const QByteArrayView prefix = blank < 0 ? rest.sliced(1) : rest.sliced(1, blank - 1);
        line.Slots[0] = Part(prefix);
        line.Filled = 1;
        if (const qsizetype bang = IndexOf(prefix, '!'); bang >= 0) {
            line.PrefixNick = Part(prefix.first(bang));
            line.PrefixAddress = Part(prefix.sliced(bang + 1));
        } else {
            line.PrefixAddress = line.Slots[0];
        }
        rest = blank < 0 ? QByteArrayView() : rest.sliced(blank + 1);
    }
    const qsizetype blank = IndexOfBlank(rest);
    if (blank < 0) {
        line.Rest = Part(rest); // no blank: no command word
        return;
    }
    line.Command = Part(rest.first(blank));
    line.Slots[1] = line.Command;
    line.Filled = 2;
    rest = rest.sliced(blank + 1);
    line.Rest = Part(rest);
    int slot = 2;
    while (!rest.isEmpty() && slot < TIrcLine::SlotCount) {
        if (rest.front() == ':') {
            line.Slots[size_t(slot++)] = Part(rest.sliced(1));
            break;
        }
        if (slot == TIrcLine::SlotCount - 1) {
            line.Slots[size_t(slot++)] = Part(rest); // no more room: the rest as it stands
            break;
        }
        const qsizetype next = IndexOfBlank(rest);
        line.Slots[size_t(slot++)] = Part(next < 0 ? rest : rest.first(next));
        rest = next < 0 ? QByteArrayView() : rest.sliced(next + 1);
    }
    line.Filled = slot;
}

void TIrcLineSplitter::Feed(QByteArrayView data) {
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
            if (Buffered() > MaxLineBytes) {
                FDiscarding = true; // the line goes, up to its end
                Clear();
            }
            return std::nullopt;
        }
        qsizetype end = lf;
        const qsizetype cr = FBuffer.indexOf('\r', FStart);
        if (cr >= 0 && cr < lf && cr != lf - 1)
            end = cr;
        QByteArray line = FBuffer.mid(FStart, end - FStart);
        FStart = end + 1;
        if (FDiscarding) {
            FDiscarding = false;
            continue;
        }
        line.replace("\r", "").replace("\n", "");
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
