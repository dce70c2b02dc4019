#include "registry.h"

#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Values may hold any character; the file stays one line per value.
QByteArray Escape(const QString& text, bool isName) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 32 || (isName && (c == '=' || c == '[' || c == ']'))) {
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

QString Unescape(QByteArrayView raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const char n = raw[++i];
        if (n == 'n') {
            out += '\n';
        } else if (n == 'r') {
            out += '\r';
        } else if (n == 'x' && i + 2 < raw.size() && HexDigitValue(raw[i + 1]) >= 0 &&
                   HexDigitValue(raw[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(raw[i + 1]) * 16 + HexDigitValue(raw[i + 2]));
            i += 2;
        } else {
            out += n; // "\\" and anything unknown stand for the character itself
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

TRegistry::TRegistry(QString filePath) : FFilePath(std::move(filePath)) {
    Reload();
}

void TRegistry::Reload() {
    FKeys.clear();
    FKeyNames.clear();
    QFile f(FFilePath);
    if (f.open(QIODevice::ReadOnly))
        Parse(f.readAll());
}

void TRegistry::Parse(const QByteArray& data) {
    QString currentKey; // lower case; empty = outside any section
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0)
            nl = data.size();
        QByteArrayView line(data.constData() + pos, nl - pos);
        pos = nl + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[') && line.endsWith(']') && line.size() >= 2) {
            const QString key = Unescape(line.sliced(1, line.size() - 2));
            currentKey = key.toLower();
            FKeys[currentKey];
            FKeyNames.try_emplace(currentKey, key);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (currentKey.isEmpty() || eq <= 0)
            continue; // garbage, or a value outside any key: skipped
        const QString name = Unescape(line.first(eq));
        FKeys[currentKey][name.toLower()] = {name, Unescape(line.sliced(eq + 1))};
    }
}

QByteArray
TRegistry::Serialise(const std::map<QString, std::map<QString, std::pair<QString, QString>>>& keys,
                     const std::map<QString, QString>& keyNames) {
    QByteArray out;
    for (const auto& [lower, values] : keys) {
        const auto named = keyNames.find(lower);
        out += '[' + Escape(named != keyNames.end() ? named->second : lower, true) + "]\n";
        for (const auto& [unused, entry] : values)
            out += Escape(entry.first, true) + '=' + Escape(entry.second, false) + '\n';
        out += '\n';
    }
    return out;
}

bool TRegistry::Save() {
    if (FBatchDepth > 0) {
        FBatchDirty = true;
        return true;
    }
    QDir().mkpath(QFileInfo(FFilePath).absolutePath());
    QSaveFile f(FFilePath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Serialise(FKeys, FKeyNames));
    return f.commit();
}

bool TRegistry::Batch::Commit() {
    if (!FOpen)
        return true;
    FOpen = false;
    if (--FReg.FBatchDepth > 0 || !FReg.FBatchDirty)
        return true;
    FReg.FBatchDirty = false;
    return FReg.Save();
}

bool TRegistry::KeyExists(const QString& key) const {
    return FKeys.count(key.toLower()) > 0;
}

bool TRegistry::ValueExists(const QString& key, const QString& name) const {
    return ReadString(key, name).has_value();
}

std::optional<QString> TRegistry::ReadString(const QString& key, const QString& name) const {
    const auto k = FKeys.find(key.toLower());
    if (k == FKeys.end())
        return std::nullopt;
    const auto v = k->second.find(name.toLower());
    if (v == k->second.end())
        return std::nullopt;
    return v->second.second;
}

bool TRegistry::WriteString(const QString& key, const QString& name, const QString& value) {
    const QString lower = key.toLower();
    FKeyNames.try_emplace(lower, key);
    FKeys[lower][name.toLower()] = {name, value};
    return Save();
}

bool TRegistry::DeleteValue(const QString& key, const QString& name) {
    const auto k = FKeys.find(key.toLower());
    if (k == FKeys.end() || k->second.erase(name.toLower()) == 0)
        return true;
    return Save();
}

QStringList TRegistry::ValueNames(const QString& key) const {
    QStringList names;
    const auto k = FKeys.find(key.toLower());
    if (k != FKeys.end())
        for (const auto& [unused, entry] : k->second)
            names << entry.first;
    return names;
}
