#pragma once
// The program's string table: user-visible texts keyed by their resource numbers.

#include <QString>

namespace Res {
inline const QString S65204 = QStringLiteral("Sonavire");
inline const QString S65249 = QStringLiteral(" encountered an error while starting: ");
inline const QString S65250 =
    QStringLiteral("Your system resources are low. You may need to close some programs or restart "
                   "Windows.\r\rSystem = %1%\rUser = %2%\rGDI = %3%");
// The libraries named are the ones this build needs in place of the rich-edit and
// common-controls libraries.
inline const QString S65251 =
    QStringLiteral("A file needed to run Sonavire (libQt6Gui.so.6) was not found. Click OK to "
                   "download it now, or CANCEL to quit.");
inline const QString S65252 =
    QStringLiteral("A file needed to run Sonavire (libQt6Widgets.so.6) needs to be updated. "
                   "Click OK to download it now, or CANCEL to quit.");
inline const QString ApplicationTitle = QStringLiteral("Sonavire");
inline const QString WarningCaption = QStringLiteral("Sonavire Warning");
inline const QString ErrorCaption = QStringLiteral("Error");
} // namespace Res
