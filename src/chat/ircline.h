#pragma once
// The IRC wire format, without a socket: splitting received bytes into lines (the line-end
// rule, a bounded buffer) and parsing one line into prefix, command word and parameters.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// One parsed line: the decoded text and views into it. Slot 0 is the prefix (without its
// colon), slot 1 the command word, slots 2 to 14 the parameters in order; slots the line does
// not fill are empty. The views live as long as the line (moving it keeps them valid).
struct TIrcLine {
    static constexpr int SlotCount = 15;
    QString Text;
    std::array<QStringView, SlotCount> Slots;
    QStringView PrefixNick;    // the prefix up to its first "!"; empty for a server prefix
    QStringView PrefixAddress; // after the "!", or the whole prefix (a server name)
    QStringView Command;       // empty when the line holds no blank
    QStringView Rest;          // everything after the command word and its blank, unparsed

    TIrcLine() = default;
    TIrcLine(TIrcLine&&) = default;
    TIrcLine& operator=(TIrcLine&&) = default;
    TIrcLine(const TIrcLine&) = delete; // the views would point into the other line's text
    TIrcLine& operator=(const TIrcLine&) = delete;

    QStringView Slot(int i) const { return Slots[size_t(i)]; }
};

// Parses one line (no CR or LF in it). The bytes are read as UTF-8 when they are valid UTF-8,
// else as Windows-1252. Each part keeps at most 512 characters; parameters past the thirteenth
// are left in the last slot as they stand.
TIrcLine ParseIrcLine(QByteArrayView bytes);

// Splits received bytes into lines. A line ends at the first LF, or at a CR before it that is
// not right before it; CRs and LFs left inside are removed; empty lines are skipped. A line
// longer than MaxLineBytes without an end is dropped whole (up to its end), so a peer cannot
// grow the buffer without bound.
class TIrcLineSplitter {
public:
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    void Feed(QByteArrayView data);
    // The next complete, non-empty line, or nothing until more data comes.
    std::optional<QByteArray> Next();
    qsizetype Buffered() const { return FBuffer.size() - FStart; }
    void Clear();

private:
    QByteArray FBuffer;
    qsizetype FStart = 0;     // bytes before this were taken already
    bool FDiscarding = false; // inside an overlong line: drop up to its end
};
