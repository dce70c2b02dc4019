/*
 * Keeps the loaded skin and passes its colours to the settings object. Load replaces the skin only
 * when the new one loads, and announces each replacement through Changed.
 */
#include "currentskin.h"

#include "core/trace.h"
#include "settings/settingsstore.h"

TCurrentSkin::TCurrentSkin(TSettingsStore& settings, QStringList skinDirs, QObject* parent)
    : QObject(parent), FSettings(settings), FDirs(std::move(skinDirs)) {}

QString TCurrentSkin::Load(const QString& name) {
    TSkinLoadResult result = LoadSkin(FDirs, name, FSettings.Colours);
    // The error recorded and returned is always the one for `name`, even when the default skin is
    // then loaded in its place.
    const QString error = FLastError = result.Error;
    if (!result.Skin && !FSkin && !name.isEmpty() && name != "default") {
        ConsoleWrite("Skin " + name + " not loaded (" + error + "); the default skin is used",
                     ErrOut);
        result = LoadSkin(FDirs, {}, FSettings.Colours);
    }
    if (!result.Skin) {
        ConsoleWrite("Skin " + name + " not loaded: " + error, ErrOut);
        return error;
    }
    FSkin = std::move(result.Skin);
    FSettings.Colours = FSkin->Colours;
    emit Changed();
    return error;
}

QImage TCurrentSkin::Bitmap(const QString& name) const {
    return FSkin ? FSkin->Package->Bitmap(name) : QImage();
}
