#pragma once
// The web panes' browser control comes from a plugin on Qt WebEngine beside the program,
// loaded when the first pane is made: the engine's libraries cost tens of MiB as soon as they
// are loaded, and most sessions never open a pane.

#include "browser/ui/webcontrol.h"

// The plugin beside the program, or "" when this build has none (no web panes then). May be
// asked before the QApplication is made.
QString WebPanePlugin();

// Before the QApplication is made, when there is a plugin: software drawing for the panes
// and, for a process running as root, Chromium's sandbox off (it refuses to start otherwise).
void PrepareWebEngine();

// Controls from the plugin `file`, loaded at the first call. When it does not load, each
// control only says why.
TWebControlFactory PluginWebControls(const QString& file);
