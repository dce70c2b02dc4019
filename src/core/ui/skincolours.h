#pragma once
// The skin's primary colours on a window: its background and its own text (labels, check
// boxes); lists, text views and buttons keep the system's colours. A window coloured here is
// coloured again by RecolourWindows after a skin change.

#include "settings/settingsstore.h"
#include "skins/colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

inline void ApplyPrimaryColours(QWidget& window, const TSettingsStore& settings) {
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, WinColour(settings.Colours.primarycolor));
    pal.setColor(QPalette::WindowText, WinColour(settings.Colours.primaryfontcolor));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    window.setProperty("sonavirePrimaryColours", true);
}

// Every window that took the primary colours takes the current ones.
inline void RecolourWindows(const TSettingsStore& settings) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("sonavirePrimaryColours").toBool())
            ApplyPrimaryColours(*w, settings);
}
