#pragma once
// Reader of the delimited list format: a header ("fieldcount", N, N names) and records of
// N values, all tokens separated by one delimiter byte. Reads the buffer in place; the
// values stay valid while the parser and its buffer live. Never raises; what it finds wrong is
// kept in Diagnostics for the caller to report.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

class TServerListParser {
public:
    // `buffer` is read in place and must outlive the parser.
    explicit TServerListParser(const QByteArray& buffer, char delimiter = '\\');

    bool Next();
    // The current record's value of `name` (case-insensitive, first match); empty when unknown.
    QByteArray GetValue(const QString& name) const;
    // Index of a field for repeated lookups (-1 when absent), and the value by index.
    int FieldIndex(const QString& name) const;
    QByteArrayView Value(int index) const;

    // Bytes of the buffer read so far.
    qsizetype Position() const { return FPosition; }

    int FieldCount = 0;
    QStringList FieldNames;
    bool EndReached = false;
    QStringList Diagnostics; // in the order found; the caller takes and clears them

private:
    QByteArrayView NextToken();

    const char* FData;
    qsizetype FEnd; // first NUL or end of the buffer
    char FDelimiter;
    qsizetype FPosition = 0;
    qsizetype FTokenStart = 0;
    std::vector<QByteArrayView> FValues;
};
