#pragma once
// The genre list: names kept sorted case-insensitively ("(All Servers)" always present), loaded
// from and saved to the genres file, with the defaults when there is none.

#include <QString>
#include <QStringList>

class TGenreList {
public:
    static const QString AllServers; // "(All Servers)"
    static const QString Favorites;  // "(Favorites)"
    static QStringList DefaultGenres();

    // Loads the file (one genre per line), or the defaults when it is missing or empty; makes
    // sure "(All Servers)" is there.
    void Load(const QString& file);
    // Writes the list without (the first) "(All Servers)". Throws EError on failure.
    void Save(const QString& file) const;

    const QStringList& Names() const { return FNames; }
    int Count() const { return int(FNames.size()); }
    QString Name(int index) const { return FNames.value(index); }
    // Adds exactly as typed (no trimming, duplicates allowed) in sorted place; returns its index.
    int Add(const QString& name);
    // False for "(All Servers)" or a bad index.
    bool Delete(int index);
    void ResetToDefaults();
    // A stored selection: not a number, or out of range, gives 0.
    int IndexFromSetting(const QString& stored) const;

    // The request suffix for a genre: "&genre=" + lower case, nothing for "(All Servers)".
    static QString ExtraQueryFor(const QString& genre);
    // The genre's chat channel: "#" + name, or "#Sonavire" for "(All Servers)".
    static QString ChatChannelFor(const QString& genre);

private:
    void SortNames();
    QStringList FNames;
};
