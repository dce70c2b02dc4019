#pragma once
// The skin's primary colours on a window: its background and its own text (labels, check
// boxes); lists, text views and buttons keep the system's colours.

#include "settings/settingsstore.h"
#include "skins/colours.h"

#include <QPalette>
#include <QWidget>

inline void ApplyPrimaryColours(QWidget& window, const TSettingsStore& settings) {
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, WinColour(settings.Colours.primarycolor));
    pal.setColor(QPalette::WindowText, WinColour(settings.Colours.primaryfontcolor));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
}
