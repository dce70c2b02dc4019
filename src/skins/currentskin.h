#pragma once
// The skin in use: loaded by name from the skins folders, its colours given to the settings
// object, and a signal for the windows when it changes.

#include "skinpackage.h"

#include <QObject>

class TSettingsStore;

class TCurrentSkin : public QObject {
    Q_OBJECT
public:
    TCurrentSkin(TSettingsStore& settings, QStringList skinDirs, QObject* parent = nullptr);

    // Loads the skin `name` ("" is the default) and makes it current. When it does not load,
    // the current skin stays; with none yet, the default skin is loaded in its place. Returns
    // why `name` did not load ("" when it did).
    QString Load(const QString& name);
    // The current skin, or null when not even the default skin could be loaded.
    const TLoadedSkin* Skin() const { return FSkin ? &*FSkin : nullptr; }
    const QStringList& Dirs() const { return FDirs; }
    // Why the last skin asked for did not load ("" when it did).
    const QString& LastError() const { return FLastError; }
    QStringList Names() const { return ListSkins(FDirs); }

    // A picture of the current skin (null when there is none or it is missing).
    QImage Bitmap(const QString& name) const;

signals:
    void Changed();

private:
    TSettingsStore& FSettings;
    QStringList FDirs;
    std::optional<TLoadedSkin> FSkin;
    QString FLastError;
};
