#include "httpurl.h"

THttpUrl ParseHttpUrl(const QString& url) {
    THttpUrl u;
    QString rest = url.trimmed();
    const qsizetype schemeEnd = rest.indexOf("://");
    if (schemeEnd >= 0) {
        u.Scheme = rest.left(schemeEnd);
        rest = rest.mid(schemeEnd + 3);
    }
    const qsizetype slash = rest.indexOf('/');
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    u.Path = slash >= 0 ? rest.mid(slash) : QString();
    // A query directly after the host ("host?x") starts the path too.
    const qsizetype query = authority.indexOf('?');
    if (query >= 0) {
        u.Path = "/" + authority.mid(query) + u.Path;
        authority = authority.left(query);
    }
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        const QString credentials = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = credentials.indexOf(':');
        u.User = colon >= 0 ? credentials.left(colon) : credentials;
        u.Password = colon >= 0 ? credentials.mid(colon + 1) : QString();
    }
    const qsizetype colon = authority.lastIndexOf(':');
    if (colon >= 0 && !authority.endsWith(']')) {
        u.Host = authority.left(colon);
        u.Port = authority.mid(colon + 1);
    } else {
        u.Host = authority;
    }
    return u;
}
