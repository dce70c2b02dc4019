#pragma once
// Where the program keeps its files: the settings store, the data files that lie
// "beside the program" (favourites, genres, ...), skins, and the single-instance socket.

#include <QString>
#include <QStringList>

namespace Paths {

// $XDG_CONFIG_HOME/sonavire/registry.ini (XDG default ~/.config).
QString RegistryFile();

// The folder of the executable when it is a writable installation folder (a portable copy),
// else $XDG_DATA_HOME/sonavire. A folder inside a build tree (a CMakeCache.txt in it or above
// it) is not an installation. Created on demand.
QString DataDir();
// The rule of DataDir() with its two candidates given, for tests.
QString ChooseDataDir(const QString& programDir, const QString& xdgDataDir);

// Folders searched for skins, in order: the data folder's "skins", then the installed one.
QStringList SkinDirs();

// The per-user local socket name of the running instance.
QString InstanceSocket();

} // namespace Paths
