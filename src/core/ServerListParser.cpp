#include "ServerListParser.h"

#include <cstring>

TServerListParser::TServerListParser(const QByteArray& buffer, char delimiter)
    : FData(buffer.constData()), FDelimiter(delimiter) {
    const void* nul = std::memchr(FData, 0, size_t(buffer.size()));
    FEnd = nul ? static_cast<const char*>(nul) - FData : buffer.size();
    if (FEnd < 2) {
        Diagnostics << QStringLiteral("short server list");
        return;
    }
    NextToken();
    const QByteArrayView keyword = NextToken();
    if (keyword != "fieldcount") {
        Diagnostics << "fieldcount expected, found " + QString::fromLatin1(keyword);
        return;
    }
    if (EndReached)
        return;
    bool ok = false;
    const int count = NextToken().toByteArray().toInt(&ok);
    if (!ok || count <= 0) {
        if (ok && count < 0)
            Diagnostics << "negative fieldcount " + QString::number(count);
        return;
    }
    // Names are read one by one: a count larger than the text ends at its end.
    for (int i = 0; i < count; ++i) {
        if (EndReached) {
            FieldNames.clear();
            return;
        }
        FieldNames << QString::fromLatin1(NextToken());
    }
    FieldCount = count;
    FValues.reserve(size_t(count));
}

QByteArrayView TServerListParser::NextToken() {
    FTokenStart = FPosition;
    if (FPosition >= FEnd) {
        EndReached = true;
        Diagnostics << "GetNext got a 0 at " + QString::number(FPosition);
        return {};
    }
    const qsizetype start = FPosition;
    const void* hit = std::memchr(FData + start, FDelimiter, size_t(FEnd - start));
    if (!hit) {
        FPosition = FEnd;
        return QByteArrayView(FData + start, FEnd - start);
    }
    const qsizetype stop = static_cast<const char*>(hit) - FData;
    FPosition = stop + 1;
    return QByteArrayView(FData + start, stop - start);
}

bool TServerListParser::Next() {
    if (FieldCount == 0) {
        Diagnostics << QStringLiteral("fieldcout 0");
        return false;
    }
    FValues.clear();
    for (int i = 0; i < FieldCount; ++i) {
        if (!EndReached)
            FValues.push_back(NextToken());
        // A read that met the end gave no value: the record is cut short.
        if (EndReached) {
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

QByteArrayView TServerListParser::Value(int index) const {
    if (index < 0 || size_t(index) >= FValues.size())
        return {};
    return FValues[size_t(index)];
}

QByteArray TServerListParser::GetValue(const QString& name) const {
    return Value(FieldIndex(name)).toByteArray();
}
