#pragma once
// The IRC wire format, without a socket: splitting received bytes into lines (the line-end
// rule, a bounded buffer) and parsing one line into prefix, command word and parameters.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// A part of a parsed line: a view into the line's UTF-8 bytes; toString() decodes it.
struct TIrcPart : QByteArrayView {
    constexpr TIrcPart() noexcept = default;
    constexpr TIrcPart(QByteArrayView bytes) noexcept : QByteArrayView(bytes) {}
    QString toString() const { return QString::fromUtf8(*this); }
};

// One parsed line: views into its bytes. Slot 0 is the prefix (without its colon), slot 1 the
// command word, slots 2 to 14 the parameters in order; slots the line does not fill are
// empty. The bytes are always UTF-8: a line that is not valid UTF-8 is read as Windows-1252
// and re-encoded into the line's own buffer.
struct TIrcLine {
    static constexpr int SlotCount = 15;
    std::array<TIrcPart, SlotCount> Slots;
    TIrcPart PrefixNick;    // the prefix up to its first "!"; empty for a server prefix
    TIrcPart PrefixAddress; // after the "!", or the whole prefix (a server name)
    TIrcPart Command;       // empty when the line holds no blank
    TIrcPart Rest;          // everything after the command word and its blank, unparsed
    QByteArray Own;         // the bytes, when the views cannot point at the caller's
    int Filled = 0;         // slots below this may be non-empty: a reparse clears only those

    TIrcLine() = default;
    TIrcLine(TIrcLine&&) = default; // the views point at heap bytes, which a move keeps
    TIrcLine& operator=(TIrcLine&&) = default;
    TIrcLine(const TIrcLine&) = delete; // the views would point into the other line's bytes
    TIrcLine& operator=(const TIrcLine&) = delete;

    TIrcPart Slot(int i) const { return Slots[size_t(i)]; }
};

// Parses one line (no CR or LF in it) into a line that owns a copy of its bytes. Each part
// keeps at most 512 bytes (cut before a character that would not fit); parameters past the
// thirteenth are left in the last slot as they stand.
TIrcLine ParseIrcLine(QByteArrayView bytes);
// The same without a copy: the views point into `bytes`, which must outlive their use, unless
// the bytes had to be re-encoded. Nothing is allocated for a valid UTF-8 line.
void ParseIrcLine(QByteArrayView bytes, TIrcLine& line);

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
