#pragma once
// Per-user hierarchical key/value store that stands in for the registry: key paths such as
// "Software\Velmora\tavlox\config", case-insensitive value names, every value a string.
// Persisted as an INI-like text file; unreadable parts of the file are skipped, never fatal.
// A write keeps what a person changed in the file meanwhile: only the program's own changes
// are written over it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>

class TRegistry {
public:
    explicit TRegistry(QString filePath);

    const QString& FilePath() const { return FFilePath; }

    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& key, const QString& name) const;
    // Empty optional when the key or the value is missing.
    std::optional<QString> ReadString(const QString& key, const QString& name) const;
    // Writes through to the file. False when the file could not be written; the value is
    // kept in memory either way.
    bool WriteString(const QString& key, const QString& name, const QString& value);
    bool DeleteValue(const QString& key, const QString& name);
    QStringList ValueNames(const QString& key) const;

    // Re-reads the file, dropping what is in memory.
    void Reload();

    // lower-case key path -> (lower-case value name -> (stored name, value))
    using TKeys = std::map<QString, std::map<QString, std::pair<QString, QString>>>;
    using TKeyNames = std::map<QString, QString>; // lower-case key path -> path as first written
    static QByteArray Serialise(const TKeys& keys, const TKeyNames& keyNames);

    // While a batch is open, writes are kept in memory and saved once when it closes.
    class Batch {
    public:
        explicit Batch(TRegistry& reg) : FReg(reg) { ++FReg.FBatchDepth; }
        ~Batch() { Commit(); }
        // Saves what the batch wrote; false when the file could not be written.
        bool Commit();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TRegistry& FReg;
        bool FOpen = true;
    };

private:
    static void Parse(const QByteArray& data, TKeys& keys, TKeyNames& keyNames);
    void ReadFile(TKeys& keys, TKeyNames& keyNames) const;
    bool Save();

    QString FFilePath;
    TKeys FKeys;
    TKeyNames FKeyNames;
    // Values this program wrote (or deleted: no value) that the file does not have yet, by
    // lower-case key path and name. Only these are written over the file's current text.
    std::map<std::pair<QString, QString>, std::optional<std::pair<QString, QString>>> FChanged;
    int FBatchDepth = 0;
    bool FBatchDirty = false;
};
