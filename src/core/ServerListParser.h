#pragma once
// Reader of the delimited list format: a header ("fieldcount", N, N names) and records of
// N values, all tokens separated by one delimiter byte. Reads the buffer in place; the
// values stay valid while the parser and its buffer live. Never raises; what it finds wrong is
// kept in Diagnostics for the caller to report. The text may also be read while it is still
// being written (a list inflating on another thread): only whole records are returned then.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

class TServerListParser {
public:
    // `buffer` is read in place and must outlive the parser.
    explicit TServerListParser(const QByteArray& buffer, char delimiter = '\\');
    // A text of which only the first `available` bytes are readable yet, unless `complete`.
    // `data` must stay where it is while the parser lives; Extend tells of more.
    TServerListParser(const char* data, qsizetype available, bool complete, char delimiter);
    void Extend(qsizetype available, bool complete);

    // The next record; false at the end of the list, or with Waiting set when the record is
    // not all readable yet (call again after Extend).
    bool Next();
    bool Waiting = false;
    // Whether the header has been read (it may be waiting for more text too).
    bool HeaderRead() const { return !FHeaderPending; }
    // The current record's value of `name` (case-insensitive, first match); empty when unknown.
    QByteArray GetValue(const QString& name) const;
    // Index of a field for repeated lookups (-1 when absent), and the value by index.
    int FieldIndex(const QString& name) const;
    QByteArrayView Value(int index) const;

    // Bytes of the buffer read so far, and readable so far (up to a NUL).
    qsizetype Position() const { return FPosition; }
    qsizetype Available() const { return FEnd; }

    int FieldCount = 0;
    QStringList FieldNames;
    bool EndReached = false;
    QStringList Diagnostics; // in the order found; the caller takes and clears them

private:
    QByteArrayView NextToken();
    void ReadHeader();
    // Looks for a NUL in the bytes that became readable: the text ends there.
    void Reveal(qsizetype available, bool complete);

    const char* FData;
    qsizetype FEnd = 0; // first NUL or end of what is readable
    bool FComplete = true;
    bool FShort = false; // a token ran into the end of a text still being written
    bool FHeaderPending = true;
    char FDelimiter;
    qsizetype FPosition = 0;
    qsizetype FTokenStart = 0;
    std::vector<QByteArrayView> FValues;
};
