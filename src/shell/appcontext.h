#pragma once
// The application object: created first at start-up, it owns the settings file and object, the
// debug console, the data folder and the long-lived subsystems, and hands them to the windows.

#include "core/trace.h"

#include <QString>
#include <memory>

class TBitmapCache;
class TCurrentSkin;
class TSongAlerts;
class TRegistry;
class TSettingsStore;
class TStationBrowser;
class TWorkerThread;

class TAppContext {
public:
    // `dataDir` empty: the usual data folder.
    TAppContext(const QString& registryFile, const QString& dataDir);
    ~TAppContext();
    TAppContext(const TAppContext&) = delete;
    TAppContext& operator=(const TAppContext&) = delete;

    TRegistry& Registry() { return *FRegistry; }
    TSettingsStore& Settings() { return *FSettings; }
    // The skin in use, loaded from the settings at creation (the default skin when that fails).
    TCurrentSkin& Skin() { return *FSkin; }
    const QString& DataDir() const { return FDataDir; }

    // The station browser and the button cache, made once the start-up checks have passed
    // (null before).
    void CreateSubsystems();
    TStationBrowser* Browser() const { return FBrowser.get(); }
    TBitmapCache* Bitmaps() const { return FBitmaps.get(); }
    // The song alerts: the notify list, its options and the What's Playing list.
    TSongAlerts* Alerts() const { return FAlerts.get(); }

    // The debug console, when the program was started with it.
    void SetConsole(std::unique_ptr<IConsoleSink> console) { FConsole = std::move(console); }
    IConsoleSink* Console() const { return FConsole.get(); }

private:
    std::unique_ptr<IConsoleSink> FConsole; // made first and freed last: every line reaches it
    QString FDataDir;
    std::unique_ptr<TRegistry> FRegistry;
    std::unique_ptr<TSettingsStore> FSettings;
    std::unique_ptr<TCurrentSkin> FSkin;
    std::unique_ptr<TWorkerThread> FWorker; // lists inflate there; outlives the browser
    std::unique_ptr<TStationBrowser> FBrowser;
    std::unique_ptr<TBitmapCache> FBitmaps;
    std::unique_ptr<TSongAlerts> FAlerts;
};
