#include "ircline.h"

#include "core/netutils.h"

namespace {

constexpr qsizetype MaxPart = 512;

QStringView Part(QStringView text) {
    return text.left(MaxPart);
}

} // namespace

TIrcLine ParseIrcLine(QByteArrayView bytes) {
    TIrcLine line;
    line.Text = NetText(bytes);
    QStringView rest(line.Text);
    if (rest.startsWith(u':')) {
        const qsizetype blank = rest.indexOf(u' ');
        const QStringView prefix = blank < 0 ? rest.mid(1) : rest.mid(1, blank - 1);
        line.Slots[0] = Part(prefix);
        if (const qsizetype bang = prefix.indexOf(u'!'); bang >= 0) {
            line.PrefixNick = Part(prefix.left(bang));
            line.PrefixAddress = Part(prefix.mid(bang + 1));
        } else {
            line.PrefixAddress = line.Slots[0];
        }
        rest = blank < 0 ? QStringView() : rest.mid(blank + 1);
    }
    const qsizetype blank = rest.indexOf(u' ');
    if (blank < 0) {
        line.Rest = Part(rest); // no blank: no command word
        return line;
    }
    line.Command = Part(rest.left(blank));
    line.Slots[1] = line.Command;
    rest = rest.mid(blank + 1);
    line.Rest = Part(rest);
    int slot = 2;
    while (!rest.isEmpty() && slot < TIrcLine::SlotCount) {
        if (rest.startsWith(u':')) {
            line.Slots[size_t(slot++)] = Part(rest.mid(1));
            break;
        }
        if (slot == TIrcLine::SlotCount - 1) {
            line.Slots[size_t(slot++)] = Part(rest); // no more room: the rest as it stands
            break;
        }
        const qsizetype next = rest.indexOf(u' ');
        line.Slots[size_t(slot++)] = Part(next < 0 ? rest : rest.left(next));
        rest = next < 0 ? QStringView() : rest.mid(next + 1);
    }
    return line;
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
