#pragma once
// The web panes' browser control on Qt WebEngine (a QWebEngineView and a page that asks the
// pane before every navigation).

#include "browser/ui/webcontrol.h"

// Before the QApplication is made: the shared GL contexts Qt WebEngine needs and, for a
// process running as root, Chromium's sandbox off (Chromium refuses to start otherwise).
void PrepareWebEngine();

// Makes the controls of a program whose build has Qt WebEngine.
TWebControlFactory QtWebControls();
