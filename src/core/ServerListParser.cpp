/*
 * Reads the delimited list in place as a header and then records, and can do so while the text is
 * still being written. Reveal moves the readable end FEnd to the first NUL or the available count,
 * and a NUL marks the text complete. ReadHeader and Next take tokens from NextToken, which sets
 * FShort instead of returning a cut token while more may come. The header is then reread from 0
 * after Extend, and a record is reread from its own start. Problems are collected in Diagnostics,
 * never raised.
 */
#include "ServerListParser.h"

#include <cstring>
#include <utility>

// The whole buffer counts as complete, so nothing ever waits; a NUL inside it still ends the text.
TServerListParser::TServerListParser(const QByteArray& buffer, char delimiter)
    : TServerListParser(buffer.constData(), buffer.size(), true, delimiter) {}

TServerListParser::TServerListParser(const char* data, qsizetype available, bool complete,
                                     char delimiter)
    : FData(data), FDelimiter(delimiter) {
    Reveal(available, complete);
    ReadHeader();
}

void TServerListParser::Extend(qsizetype available, bool complete) {
    // Once the text is complete, later calls change nothing, so a NUL that was found stays the
    // end.
    if (FComplete)
        return;
    Reveal(available, complete);
    Waiting = false;
    if (FHeaderPending)
        ReadHeader();
}

// Only the newly readable bytes are searched. For example, FEnd 10 and available 25 with a NUL at
// 18 gives FEnd 18 and a complete text; an available count not past FEnd leaves FEnd as it was.
void TServerListParser::Reveal(qsizetype available, bool complete) {
    const qsizetype from = FEnd;
    const void* nul =
        available > from ? std::memchr(FData + from, 0, size_t(available - from)) : nullptr;
    FEnd = nul ? static_cast<const char*>(nul) - FData : qMax(from, available);
    FComplete = complete || nul;
}

void TServerListParser::ReadHeader() {
    // Read from the start each time: a header cut by the end of the readable text is read
    // again once more has come (a token cut short adds no diagnostic).
    FPosition = 0;
    FieldNames.clear();
    FHeaderPending = false;
    // Takes and clears FShort, and copies it into FHeaderPending, so a header cut by the readable
    // end is read again in Extend.
    const auto cutShort = [&] { return FHeaderPending = std::exchange(FShort, false); };
    if (FEnd < 2) {
        if (!FComplete) {
            FHeaderPending = true;
            return;
        }
        Diagnostics << QStringLiteral("short server list");
        return;
    }
    // The first token is read and dropped; the keyword is the second.
    NextToken();
    const QByteArrayView keyword = NextToken();
    if (cutShort())
        return;
    if (keyword != "fieldcount") {
        Diagnostics << "fieldcount expected, found " + QString::fromLatin1(keyword);
        return;
    }
    if (EndReached)
        return;
    bool ok = false;
    const int count = NextToken().toByteArray().toInt(&ok);
    if (cutShort())
        return;
    // A count that is not a number, or is zero, leaves FieldCount 0 without a diagnostic; only a
    // negative number is reported.
    if (!ok || count <= 0) {
        if (ok && count < 0)
            Diagnostics << "negative fieldcount " + QString::number(count);
        return;
    }
    // Names are read one by one: a count larger than the text ends at its end.
    for (int i = 0; i < count; ++i) {
        // No partial name list is kept, and FieldCount stays 0.
        if (EndReached) {
            FieldNames.clear();
            return;
        }
        const QByteArrayView name = NextToken();
        if (cutShort())
            return;
        FieldNames << QString::fromLatin1(name);
    }
    // Set only after every name has been read, so Next treats an unfinished header as none.
    FieldCount = count;
    FValues.reserve(size_t(count));
}

// Returns the bytes up to the next delimiter and steps past it; in a complete text the last token
// runs to FEnd. An empty view with FShort set means wait, and with EndReached set it means the
// text ended before the token.
QByteArrayView TServerListParser::NextToken() {
    FTokenStart = FPosition;
    if (FPosition >= FEnd) {
        if (!FComplete) {
            FShort = true;
            return {};
        }
        EndReached = true;
        Diagnostics << "GetNext got a 0 at " + QString::number(FPosition);
        return {};
    }
    const qsizetype start = FPosition;
    const void* hit = std::memchr(FData + start, FDelimiter, size_t(FEnd - start));
    if (!hit) {
        if (!FComplete) {
            FShort = true; // the rest of this token is still to come
            return {};
        }
        FPosition = FEnd;
        return QByteArrayView(FData + start, FEnd - start);
    }
    const qsizetype stop = static_cast<const char*>(hit) - FData;
    FPosition = stop + 1;
    return QByteArrayView(FData + start, stop - start);
}

bool TServerListParser::Next() {
    // While the header waits, Waiting says whether more text can still come.
    if (FHeaderPending) {
        Waiting = !FComplete;
        return false;
    }
    if (FieldCount == 0) {
        Diagnostics << QStringLiteral("fieldcout 0");
        return false;
    }
    FValues.clear();
    const qsizetype recordStart = FPosition;
    for (int i = 0; i < FieldCount; ++i) {
        if (!EndReached)
            FValues.push_back(NextToken());
        if (FShort) {
            // Not all here yet: read the record again from its start next time.
            FShort = false;
            FPosition = recordStart;
            FValues.clear();
            Waiting = true;
            return false;
        }
        // A read that met the end gave no value: the record is cut short.
        if (EndReached) {
            // With FieldCount 3 and only two values left, the third read meets the end and its
            // empty view is pushed too, so this reads "eof:3".
            Diagnostics << "eof:" + QString::number(FValues.size());
            return false;
        }
    }
    return true;
}

int TServerListParser::FieldIndex(const QString& name) const {
    for (int i = 0; i < FieldNames.size(); ++i)
        if (FieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Any index out of range, including the -1 that FieldIndex gives for an unknown name, yields an
// empty view.
QByteArrayView TServerListParser::Value(int index) const {
    if (index < 0 || size_t(index) >= FValues.size())
        return {};
    return FValues[size_t(index)];
}

QByteArray TServerListParser::GetValue(const QString& name) const {
    return Value(FieldIndex(name)).toByteArray();
}
