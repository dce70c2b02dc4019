#pragma once
// Opening web pages (directly or through the click-through redirect service) and starting
// external programs.

#include <QString>
#include <cstdint>
#include <functional>

class TSettingsStore;

// Redirect service areas: where a click came from.
enum TRedirectArea {
    AreaBanner = 1,
    AreaLinkButton = 3,
    AreaChatLink = 4,
    AreaMotdLink = 5,
    AreaBuyCD = 6,
    AreaWebSearch = 8,
    AreaSearchLogo = 9,
    AreaPlayerProduct = 10,
    AreaPlayerBuyCD = 11,
    AreaDownloadPage = 13,
};

// Spaces become "+", then the desktop opens the address; a failure shows
// "Unable to launch web browser - " + address. `opener` replaces the desktop in tests.
void OpenURL(const QString& address, const std::function<bool(const QString&)>& opener = {});
void OpenRedirect(const TSettingsStore& settings, const QString& address, int area,
                  const std::function<bool(const QString&)>& opener = {});
