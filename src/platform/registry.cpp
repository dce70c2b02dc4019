#include "registry.h"

#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool IsHexEscape(QByteArrayView raw, qsizetype i) { // raw[i] is the "x" after a backslash
    return i + 2 < raw.size() && HexDigitValue(raw[i + 1]) >= 0 && HexDigitValue(raw[i + 2]) >= 0;
}

// Values may hold any character; the file stays one line per value. Key paths and value
// names keep their backslashes as a person writes them ("[Software\Velmora\tavlox]"): only
// a backslash that would read as an escape is doubled.
QByteArray Escape(const QString& text, bool isName) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            const char next = i + 1 < utf8.size() ? utf8[i + 1] : '\0';
            const bool literal = isName && next != '\\' && next != 'x';
            out += literal ? "\\" : "\\\\";
        } else if (u < 32 || (isName && (c == '=' || c == '[' || c == ']'))) {
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

// Escapes: "\\" and "\xHH" (line breaks are "\x0a" and "\x0d"). Any other backslash is the
// character itself, so paths typed by hand ("C:\new") read as written.
QString Unescape(QByteArrayView raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const char n = raw[i + 1];
        if (n == '\\') {
            out += '\\';
            ++i;
        } else if (n == 'x' && IsHexEscape(raw, i + 1)) {
            out += static_cast<char>(HexDigitValue(raw[i + 2]) * 16 + HexDigitValue(raw[i + 3]));
            i += 3;
        } else {
            out += c;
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
    FChanged.clear();
    ReadFile(FKeys, FKeyNames);
}

void TRegistry::ReadFile(TKeys& keys, TKeyNames& keyNames) const {
    QFile f(FFilePath);
    if (f.open(QIODevice::ReadOnly))
        Parse(f.readAll(), keys, keyNames);
}

void TRegistry::Parse(const QByteArray& data, TKeys& keys, TKeyNames& keyNames) {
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
            keys[currentKey];
            keyNames.try_emplace(currentKey, key);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (currentKey.isEmpty() || eq <= 0)
            continue; // garbage, or a value outside any key: skipped
        const QString name = Unescape(line.first(eq));
        keys[currentKey][name.toLower()] = {name, Unescape(line.sliced(eq + 1))};
    }
}

QByteArray TRegistry::Serialise(const TKeys& keys, const TKeyNames& keyNames) {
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
    // What the file holds now (a person may have edited it), with this program's own changes
    // on top: values it did not change are written back as the file has them.
    TKeys keys;
    TKeyNames keyNames;
    ReadFile(keys, keyNames);
    for (const auto& [where, change] : FChanged) {
        const auto& [key, name] = where;
        if (change) {
            keyNames.try_emplace(key, FKeyNames.count(key) ? FKeyNames.at(key) : key);
            keys[key][name] = *change;
        } else if (const auto k = keys.find(key); k != keys.end()) {
            k->second.erase(name);
        }
    }
    QDir().mkpath(QFileInfo(FFilePath).absolutePath());
    QSaveFile f(FFilePath);
    if (!f.open(QIODevice::WriteOnly))
        return false; // the changes stay pending for the next write
    f.write(Serialise(keys, keyNames));
    if (!f.commit())
        return false;
    FKeys = std::move(keys);
    FKeyNames = std::move(keyNames);
    FChanged.clear();
    return true;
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
    if (ReadString(key, name) == value && FChanged.empty())
        return true; // nothing changes, and nothing is waiting to be written
    FKeyNames.try_emplace(lower, key);
    FKeys[lower][name.toLower()] = {name, value};
    FChanged[{lower, name.toLower()}] = std::pair{name, value};
    return Save();
}

bool TRegistry::DeleteValue(const QString& key, const QString& name) {
    const auto k = FKeys.find(key.toLower());
    if (k == FKeys.end() || k->second.erase(name.toLower()) == 0)
        return true;
    FChanged[{key.toLower(), name.toLower()}] = std::nullopt;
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
