/*
 * Converts RTF bytes into a small HTML fragment in a single pass. TRtfReader keeps a stack of
 * TGroup states: each "{" pushes a copy of the enclosing state and each "}" pops it, so formatting
 * and skipping end with their group. Control words change the top state, while text goes through
 * Text into a run that is written as one styled span whenever the format changes. The colour table
 * is gathered from \red, \green and \blue values, each entry ended by ";". HYPERLINK targets are
 * gathered from \fldinst and opened as links at \fldrslt.
 */
#include "rtftext.h"

#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace {

// Deeper nesting than this is read as text of the deepest group.
constexpr int MaxDepth = 256;
// Control words are at most 32 letters; parameters at most 10 digits.
constexpr int MaxWordLength = 32, MaxDigits = 10;

// Text compares formats as a whole, so a change in any field starts a new span.
struct TCharFormat {
    bool Bold = false, Italic = false, Underline = false;
    int HalfPoints = 0; // 0: the pane's own size
    int Colour = 0;     // index in the colour table; 0: the pane's own colour
    bool operator==(const TCharFormat&) const = default;
};

struct TGroup {
    TCharFormat Format;
    bool Skip = false; // a destination without text
    bool ColourTable = false;
    bool FieldInstruction = false; // \fldinst: the link target is collected (inner groups too)
    bool InstructionOwner = false; // the group the \fldinst word opened
    bool FieldResult = false;      // \fldrslt: the link text
    int UnicodeSkip = 1;           // \ucN: bytes that stand in for each \u character
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Quotes are replaced as well as the markup characters, so the result can go inside an href
// attribute as well as into text.
QString Escaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'"')
            out += QLatin1String("&quot;");
        else
            out += c;
    }
    return out;
}

class TRtfReader {
public:
    explicit TRtfReader(QByteArrayView rtf) : FIn(rtf) {}

    QString Html() {
        // A base group is pushed first so that Group() always has a top; EndGroup never pops it.
        FGroups.push_back({});
        while (FPos < FIn.size()) {
            const char c = FIn[FPos];
            if (c == '{') {
                ++FPos;
                // Past MaxDepth a "{" is consumed but pushes nothing, so text and words inside it
                // act on the deepest group.
                if (FGroups.size() < MaxDepth) {
                    TGroup inner = FGroups.back();
                    inner.ColourTable = inner.InstructionOwner = false;
                    FGroups.push_back(inner);
                    // The first word of the new group may then name a destination such as
                    // \fonttbl, or be \*.
                    FDestinationNext = true;
                }
            } else if (c == '}') {
                ++FPos;
                EndGroup();
            } else if (c == '\\') {
                ControlSequence();
            } else if (c == '\r' || c == '\n') {
                ++FPos; // line ends in RTF text mean nothing
            } else {
                ++FPos;
                Byte(static_cast<unsigned char>(c));
            }
        }
        // The last run and any link still open are closed, so the fragment ends balanced.
        FlushRun();
        while (FLinkOpen)
            CloseLink();
        return "<p style=\"margin:0\">" + FOut + "</p>";
    }

private:
    TGroup& Group() { return FGroups.back(); }

    void EndGroup() {
        if (FGroups.size() <= 1)
            return; // an extra "}" ends nothing
        const TGroup ended = FGroups.back();
        // The copy is taken before the pop so that InstructionOwner can still be read. When the
        // \fldinst group ends, its collected text becomes the next link's target.
        if (ended.InstructionOwner)
            FieldInstructionEnded();
        // Example: a link opened at \fldrslt when the stack held 3 groups closes once a pop leaves
        // 2, that is, when its \fldrslt group ends.
        FGroups.pop_back();
        // A link ends with the group that opened it.
        if (FLinkOpen && FGroups.size() < FLinkDepth)
            CloseLink();
    }

    void ControlSequence() {
        ++FPos; // the backslash
        // A backslash at the very end of the input is dropped.
        if (FPos >= FIn.size())
            return;
        const char c = FIn[FPos];
        // A character that is not a letter after the backslash forms a one-character control
        // symbol.
        if (!IsLetter(c)) {
            ++FPos;
            ControlSymbol(c);
            return;
        }
        const qsizetype start = FPos;
        while (FPos < FIn.size() && IsLetter(FIn[FPos]))
            ++FPos;
        // Letters past 32 are consumed but cut from the word. Because every word matched below is
        // shorter, an overlong word matches none of them.
        const QByteArrayView word = FIn.sliced(start, qMin<qsizetype>(FPos - start, MaxWordLength));
        bool hasParameter = false;
        bool negative = false;
        int64_t parameter = 0;
        if (FPos < FIn.size() && FIn[FPos] == '-') {
            negative = true;
            ++FPos;
        }
        // Digits past the tenth are read but not added, so the value stays well within int64
        // before the clamp. Example: \fs99999999999 keeps 9999999999, which the clamp turns into
        // INT32_MAX.
        int digits = 0;
        while (FPos < FIn.size() && FIn[FPos] >= '0' && FIn[FPos] <= '9') {
            if (digits++ < MaxDigits)
                parameter = parameter * 10 + (FIn[FPos] - '0');
            hasParameter = true;
            ++FPos;
        }
        if (negative)
            parameter = -parameter;
        if (FPos < FIn.size() && FIn[FPos] == ' ')
            ++FPos; // the delimiting space belongs to the word
        ControlWord(word, hasParameter, int(std::clamp<int64_t>(parameter, INT32_MIN, INT32_MAX)));
    }

    void ControlSymbol(char c) {
        // Any symbol uses up the destination position; \* counts only when it is the group's first
        // item.
        const bool first = FDestinationNext;
        FDestinationNext = false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Text(QChar(QLatin1Char(c)));
            break;
        case '~':
            Text(QChar(0xA0));
            break;
        case '_':
            Text(QChar(0x2011));
            break;
        case '*':
            if (first)
                Group().Skip = true; // an optional destination we do not know
            break;
        case '\'': {
            // A byte in hexadecimal, in the document's code page (Windows-1252).
            int value = 0, n = 0;
            // Up to two hex digits are read. \'4 followed by a character that is not hex gives 4,
            // and no digits at all give nothing.
            while (n < 2 && FPos < FIn.size()) {
                const char h = FIn[FPos];
                const int d = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
                if (d < 0)
                    break;
                value = value * 16 + d;
                ++n;
                ++FPos;
            }
            if (n > 0)
                Byte(static_cast<unsigned char>(value));
            break;
        }
        case '\r':
        case '\n':
            Paragraph(); // "\" before a line end is a paragraph mark
            break;
        default:
            break; // \- \| \: and the like: nothing to show
        }
    }

    void ControlWord(QByteArrayView word, bool hasParameter, int parameter) {
        // Every word uses up the destination position, so \fonttbl skips only when it is its
        // group's first word.
        const bool first = FDestinationNext;
        FDestinationNext = false;
        TGroup& g = Group();
        static const char* const skipped[] = {"fonttbl",
                                              "stylesheet",
                                              "info",
                                              "pict",
                                              "object",
                                              "header",
                                              "footer",
                                              "headerl",
                                              "headerr",
                                              "footerl",
                                              "footerr",
                                              "footnote",
                                              "xe",
                                              "tc",
                                              "themedata",
                                              "colorschememapping",
                                              "latentstyles",
                                              "listtable",
                                              "listoverridetable",
                                              "rsidtbl",
                                              "generator",
                                              "filetbl",
                                              "revtbl",
                                              "datastore",
                                              "bkmkstart",
                                              "bkmkend"};
        // Only as the group's first word do these names skip the group; its text and words are
        // then dropped until it ends.
        if (first)
            for (const char* s : skipped)
                if (word == s) {
                    g.Skip = true;
                    return;
                }
        // A new colour table clears any earlier one, so a second table replaces the first.
        if (word == "colortbl") {
            g.ColourTable = true;
            FColours.clear();
            FColour = {};
            return;
        }
        // Inside the table only the component words count; formatting words there are ignored.
        if (g.ColourTable) {
            if (word == "red")
                FColour.Red = parameter;
            else if (word == "green")
                FColour.Green = parameter;
            else if (word == "blue")
                FColour.Blue = parameter;
            return;
        }
        // From here the group's bytes go into FInstruction (see Byte) instead of the output.
        if (word == "fldinst") {
            g.FieldInstruction = g.InstructionOwner = true;
            g.Skip = false; // written as an optional destination, "{\*\fldinst ...}"
            FInstruction.clear();
            return;
        }
        // A link opens only when the instruction just read gave a target; a field without
        // HYPERLINK shows its result as plain text.
        if (word == "fldrslt") {
            g.FieldResult = true;
            if (!FLinkTarget.isEmpty())
                OpenLink(FGroups.size());
            return;
        }
        // Skipped groups still see the colour-table and field words above, but no formatting or
        // text.
        if (g.Skip)
            return;
        TCharFormat& f = g.Format;
        // A flag word with no parameter, or a non-zero one, turns on: \b and \b1 set bold, and \b0
        // clears it. \fs is in half-points bounded to 0..2000, so \fs24 is written as 12pt.
        const bool on = !hasParameter || parameter != 0;
        if (word == "par" || word == "sect")
            Paragraph();
        else if (word == "line")
            LineBreak();
        else if (word == "tab")
            Text(QChar(u'\t'));
        else if (word == "b")
            f.Bold = on;
        else if (word == "i")
            f.Italic = on;
        else if (word == "ul")
            f.Underline = on;
        else if (word == "ulnone")
            f.Underline = false;
        else if (word == "plain")
            f = {};
        else if (word == "fs")
            f.HalfPoints = hasParameter ? qBound(0, parameter, 2000) : 0;
        else if (word == "cf")
            f.Colour = hasParameter ? qMax(0, parameter) : 0;
        else if (word == "pard")
            ; // paragraph formatting: the pane's own
        else if (word == "uc")
            g.UnicodeSkip = qBound(0, parameter, 8);
        else if (word == "u")
            Unicode(parameter);
        else if (word == "emdash")
            Text(QChar(0x2014));
        else if (word == "endash")
            Text(QChar(0x2013));
        else if (word == "bullet")
            Text(QChar(0x2022));
        else if (word == "lquote")
            Text(QChar(0x2018));
        else if (word == "rquote")
            Text(QChar(0x2019));
        else if (word == "ldblquote")
            Text(QChar(0x201C));
        else if (word == "rdblquote")
            Text(QChar(0x201D));
    }

    void Unicode(int parameter) {
        const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
        Text(QChar(unit));
        // The stand-in bytes that follow are not shown.
        for (int n = Group().UnicodeSkip; n > 0 && FPos < FIn.size(); --n) {
            if (FIn[FPos] == '\\' && FPos + 1 < FIn.size() && FIn[FPos + 1] == '\'')
                FPos = qMin(FIn.size(), FPos + 4);
            else if (FIn[FPos] == '{' || FIn[FPos] == '}' || FIn[FPos] == '\\')
                break;
            else
                ++FPos;
        }
    }

    void Byte(unsigned char b) {
        // A text byte uses up the destination position, just as a word does.
        FDestinationNext = false;
        TGroup& g = Group();
        if (g.ColourTable) {
            // ";" ends one table entry: "\red255\green0\blue0;" adds red, and a bare ";" adds the
            // entry with all components 0, which is entry 0, the pane's own colour.
            if (b == ';') {
                FColours.push_back(FColour);
                FColour = {};
            }
            return;
        }
        if (g.FieldInstruction) {
            // Instruction text is capped at 4096 bytes; later bytes are dropped.
            if (FInstruction.size() < 4096)
                FInstruction += char(b);
            return;
        }
        if (g.Skip)
            return;
        // A single decoder is shared by all readers and fed one byte at a time. Bytes below 0x80
        // bypass it, and without the decoder a byte maps to the Latin-1 character of the same
        // value.
        static QStringDecoder windows1252("Windows-1252");
        const char byte = char(b);
        Text(b < 0x80 || !windows1252.isValid() ? QString(QChar(b))
                                                : windows1252.decode(QByteArrayView(&byte, 1)));
    }

    void Text(const QString& text) {
        const TGroup& g = Group();
        // Text is also reached directly from words and symbols, so it drops text in the same
        // groups that Byte does.
        if (g.Skip || g.ColourTable || g.FieldInstruction)
            return;
        // A new format closes the current run. Text in the same format from separate groups joins
        // one run.
        if (!(g.Format == FRunFormat))
            FlushRun();
        FRunFormat = g.Format;
        FRun += text;
    }
    void Text(QChar c) { Text(QString(c)); }

    void FlushRun() {
        if (FRun.isEmpty())
            return;
        QString style;
        // Example: a bold run at \fs24 in colour 1 of the table [auto, red] becomes <span
        // style="font-weight:bold;font-size:12pt;color:#ff0000;">.
        if (FRunFormat.Bold)
            style += "font-weight:bold;";
        if (FRunFormat.Italic)
            style += "font-style:italic;";
        if (FRunFormat.Underline)
            style += "text-decoration:underline;";
        if (FRunFormat.HalfPoints > 0)
            style += "font-size:" + QString::number(FRunFormat.HalfPoints / 2.0) + "pt;";
        // Colour 0 of the table is the "auto" colour: the pane's own.
        if (FRunFormat.Colour > 0 && size_t(FRunFormat.Colour) < FColours.size()) {
            // An index past the table leaves the pane's colour. Components are bounded to 0..255
            // here, because the table stores them as given.
            const TRgb& c = FColours[size_t(FRunFormat.Colour)];
            style += QString::asprintf("color:#%02x%02x%02x;", qBound(0, c.Red, 255),
                                       qBound(0, c.Green, 255), qBound(0, c.Blue, 255));
        }
        QString text = Escaped(FRun);
        // Tabs become four non-breaking spaces, since HTML collapses a plain tab.
        text.replace(u'\t', QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"));
        FOut += style.isEmpty() ? text : "<span style=\"" + style + "\">" + text + "</span>";
        FRun.clear();
    }

    void Paragraph() {
        // Paragraph marks inside skipped or instruction groups are dropped.
        if (Group().Skip || Group().FieldInstruction)
            return;
        FlushRun();
        // Elements nest: a link in the paragraph ends with it and goes on in the next one.
        if (FLinkOpen)
            FOut += "</a>";
        // Html writes the first opening <p> and the last </p>, so each mark closes one paragraph
        // and opens the next, keeping them balanced.
        FOut += "</p>\n<p style=\"margin:0\">";
        if (FLinkOpen)
            FOut += "<a href=\"" + Escaped(FOpenTarget) + "\">";
    }

    void LineBreak() {
        if (Group().Skip)
            return;
        FlushRun();
        FOut += "<br>";
    }

    // HYPERLINK "target" (switches such as \l may follow).
    void FieldInstructionEnded() {
        // Example: 'HYPERLINK "page.htm" \l' gives the text between the quotes; 'HYPERLINK
        // page.htm' gives the first word after the keyword.
        const QString instruction = QString::fromLatin1(FInstruction).trimmed();
        // The target is cleared first, so a field that is not a HYPERLINK never reuses an earlier
        // target.
        FLinkTarget.clear();
        if (!instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return;
        // 9 is the length of "HYPERLINK".
        QString rest = instruction.mid(9).trimmed();
        if (rest.startsWith(u'"')) {
            const qsizetype close = rest.indexOf(u'"', 1);
            // A quote that is never closed takes the rest of the instruction.
            rest = rest.mid(1, close < 0 ? -1 : close - 1);
        } else {
            rest = rest.section(u' ', 0, 0);
        }
        FLinkTarget = rest;
    }

    // Links do not nest: one opened inside another ends the outer one first.
    void OpenLink(size_t depth) {
        if (FLinkOpen)
            CloseLink();
        FlushRun();
        FOut += "<a href=\"" + Escaped(FLinkTarget) + "\">";
        FLinkOpen = true;
        // The depth lets EndGroup close the link together with the group that opened it.
        FLinkDepth = depth;
        // The open target is kept so that Paragraph can reopen the link in the next paragraph.
        FOpenTarget = FLinkTarget;
        // Cleared so that the target serves only one \fldrslt.
        FLinkTarget.clear();
    }

    void CloseLink() {
        FlushRun();
        FOut += "</a>";
        FLinkOpen = false;
    }

    struct TRgb {
        int Red = 0, Green = 0, Blue = 0;
    };

    QByteArrayView FIn;
    qsizetype FPos = 0;
    std::vector<TGroup> FGroups;
    bool FDestinationNext = false; // the next word may name the group's destination
    std::vector<TRgb> FColours;
    TRgb FColour;
    // The raw bytes of the current \fldinst, capped in Byte.
    QByteArray FInstruction;
    QString FLinkTarget; // the next link's, from its field instruction
    QString FOpenTarget; // the open link's
    bool FLinkOpen = false;
    size_t FLinkDepth = 0; // the group depth that opened the link
    // FOut is the HTML written so far; FRun is text not yet written, all in FRunFormat.
    QString FOut, FRun;
    TCharFormat FRunFormat;
};

} // namespace

// Each call uses a new reader, so nothing carries over between documents except the shared
// decoder.
QString RtfToHtml(QByteArrayView rtf) {
    return TRtfReader(rtf).Html();
}
