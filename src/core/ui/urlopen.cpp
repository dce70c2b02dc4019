/*
 * Opens addresses with the desktop, or with a given opener in tests, and shows an error box when
 * that fails; a redirected address is first built from the settings' redirect page and product id.
 */
#include "urlopen.h"

#include "core/netutils.h"
#include "prompt.h"
#include "settings/settingsstore.h"

#include <QDesktopServices>
#include <QUrl>

void OpenURL(const QString& address, const std::function<bool(const QString&)>& opener) {
    // "a b" is opened as "a+b", and the error text shows that replaced form.
    const QString target = QString(address).replace(' ', '+');
    const bool opened =
        opener ? opener(target) : QDesktopServices::openUrl(QUrl::fromUserInput(target));
    if (!opened)
        MessageBoxPrompt("Unable to launch web browser - " + target, "Error", TPromptKind::Error,
                         TPromptButtons::Ok);
}

void OpenRedirect(const TSettingsStore& settings, const QString& address, int area,
                  const std::function<bool(const QString&)>& opener) {
    OpenURL(RedirectURL(settings.RedirectPage(), address, settings.Const.productid, area), opener);
}
