#pragma once
// The parts of a URL as the program's clients use them.

#include <QString>

struct THttpUrl {
    QString Scheme, User, Password, Host, Port, Path; // Port empty when the URL names none
};

// Scheme up to "://", user and password before "@", port after the host's last ":",
// path from the first "/" after the host (query included).
THttpUrl ParseHttpUrl(const QString& url);
