/*
 * Builds the application's shared state in two stages. The constructor opens the settings file,
 * makes the settings object from it and loads the named skin from a de-duplicated list of skin
 * folders. CreateSubsystems later adds the worker thread, station browser, button cache and song
 * alerts, and wires them to the settings. The destructor frees these subsystems explicitly, while
 * the settings and registry still exist.
 */
#include "appcontext.h"

#include "alerts/songalerts.h"
#include "browser/stationbrowser.h"
#include "core/workerthread.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"
#include "skins/bitmapcache.h"
#include "skins/currentskin.h"

TAppContext::TAppContext(const QString& registryFile, const QString& dataDir)
    : FDataDir(dataDir.isEmpty() ? Paths::DataDir() : dataDir),
      FRegistry(std::make_unique<TRegistry>(registryFile)),
      FSettings(std::make_unique<TSettingsStore>(*FRegistry)) {
    // The data folder's skins first; run from a build tree, the source tree's are found last.
    QStringList skinDirs{FDataDir + "/skins"};
    QStringList more = Paths::SkinDirs();
    more << QStringLiteral(SONAVIRE_SOURCE_DATA_DIR) + "/skins";
    // Order is kept and repeats are skipped, so a folder that Paths::SkinDirs also reports is
    // searched once, at its first place.
    for (const QString& dir : more)
        if (!skinDirs.contains(dir))
            skinDirs << dir;
    FSkin = std::make_unique<TCurrentSkin>(*FSettings, skinDirs);
    FSkin->Load(FSettings->SkinName());
}

// After these resets the remaining members go in reverse declaration order, so the worker still
// outlives the browser and the settings outlive the skin.
TAppContext::~TAppContext() {
    // The browser's queries stop before the settings they read go.
    FAlerts.reset();
    FBitmaps.reset();
    FBrowser.reset();
}

void TAppContext::CreateSubsystems() {
    // A non-null browser marks the subsystems as made, so a second call returns at once.
    if (FBrowser)
        return;
    FWorker = std::make_unique<TWorkerThread>();
    FBrowser = std::make_unique<TStationBrowser>(*FSettings, FDataDir);
    FBrowser->List.Worker = FWorker.get();
    FBrowser->LoadFiles();
    FBitmaps = std::make_unique<TBitmapCache>(FDataDir + "/buttons");
    FAlerts = std::make_unique<TSongAlerts>(*FRegistry, FDataDir + "/tavloxslist.txt");
    // Read on each call, so a changed capacity setting applies without recreating the alerts.
    FAlerts->Capacity = [this] { return FSettings->ConnectionCapacity(); };
    // Every client the cache uses gets the proxy settings current at that moment.
    FBitmaps->OnBeforeGet = [this](TBitmapCache*, THttpCli& http) {
        FSettings->SetHttpProxy(http);
    };
}
