/*
 * Checks the addresses the opener is handed. OpenURL turns spaces into plus signs. OpenRedirect
 * wraps its target in the service page's query with product and area numbers, and uses a default
 * page until the "redirecturl" setting names another.
 */
#include "core/ui/urlopen.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OpenURL, SpacesBecomePlusAndRedirectsGoThroughTheServicePage) {
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("r.ini"));
    TSettingsStore settings(reg);
    QStringList opened;
    // The opener only records each address, so the test sees exactly what would be launched.
    const auto opener = [&](const QString& url) {
        opened << url;
        return true;
    };
    OpenURL("http://127.0.0.1/a b", opener);
    // The target is encoded twice over: the space becomes '+', and that '+' is then escaped to
    // %2B, giving x%2By.
    OpenRedirect(settings, "http://127.0.0.1/x y", AreaBuyCD, opener);
    settings.WriteSetting("redirecturl", "http://127.0.0.2/redirect.asp");
    OpenRedirect(settings, "a", AreaBanner, opener);
    EXPECT_EQ(opened, (QStringList{"http://127.0.0.1/a+b",
                                   "http://127.0.0.1:8740/redirect.asp?product=2&area=6&url="
                                   "http%3A%2F%2F127%2E0%2E0%2E1%2Fx%2By",
                                   "http://127.0.0.2/redirect.asp?product=2&area=1&url=a"}));
}

} // namespace
