#pragma once
// Registration of the "sonavire:" link scheme for the user: a desktop entry that hands the link
// to the running program, named as the scheme handler. An entry of key version 2 or later is
// left alone; an older or missing one is written anew.

#include <QString>
#include <QStringList>

struct TProtocolRegistration {
    bool Written = false;
    QStringList Trace; // the lines the program writes to the debug console
};

// `applicationsDir`: $XDG_DATA_HOME/applications; `configDir`: $XDG_CONFIG_HOME.
TProtocolRegistration RegisterLaunchProtocol(const QString& program, const QString& applicationsDir,
                                             const QString& configDir);
TProtocolRegistration RegisterLaunchProtocol(const QString& program);

constexpr int LaunchProtocolKeyVersion = 2;
