#include "favorites.h"

#include "core/error.h"
#include "core/netutils.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

QStringList ReadLines(const QString& file, bool* exists) {
    QFile f(file);
    if (exists)
        *exists = f.exists();
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << NetText(line);
    }
    return lines;
}

void WriteLines(const QString& file, const QStringList& lines) {
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw EError(QString("Cannot create file \"%1\". %2").arg(file, f.errorString()));
    for (const QString& line : lines)
        f.write(line.toUtf8() + "\r\n");
    if (!f.commit())
        throw EError(QString("Cannot write file \"%1\". %2").arg(file, f.errorString()));
}

namespace {
bool KeyLess(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}
} // namespace

bool TFavorites::Contains(const QString& key) const {
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key, KeyLess);
    return it != FKeys.end() && it->compare(key, Qt::CaseInsensitive) == 0;
}

bool TFavorites::Add(const QString& key) {
    if (key.isEmpty() || Contains(key))
        return false;
    FKeys.insert(std::lower_bound(FKeys.begin(), FKeys.end(), key, KeyLess), key);
    return true;
}

bool TFavorites::Remove(const QString& key) {
    const auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key, KeyLess);
    if (it == FKeys.end() || it->compare(key, Qt::CaseInsensitive) != 0)
        return false;
    FKeys.erase(it);
    return true;
}

void TFavorites::Load(const QString& file) {
    FKeys.clear();
    for (const QString& line : ReadLines(file))
        Add(line.trimmed());
}

void TFavorites::Save(const QString& file) const {
    WriteLines(file, FKeys);
}

TStationInfo TFavorites::StationFor(const QString& key) {
    return StationAtAddress(key, QStringLiteral("1400"));
}
