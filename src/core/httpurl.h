#pragma once
// The parts of a URL as the program's clients use them.

#include <QString>
#include <QStringView>

struct THttpUrl {
    QString Scheme, User, Password, Host, Port, Path; // Port empty when the URL names none
};

// The same parts as views of the URL's text. A query directly after the host ("host?x") makes
// a path that is not in the text as it stands: "/" followed by PathText.
struct THttpUrlView {
    QStringView Scheme, User, Password, Host, Port, PathText;
    bool PathNeedsSlash = false;
    QString Path() const;
};

// Scheme up to "://", user and password before "@", port after the host's last ":",
// path from the first "/" after the host (query included).
THttpUrl ParseHttpUrl(QStringView url);
THttpUrlView ParseHttpUrlView(QStringView url);
