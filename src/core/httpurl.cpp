/*
 * Splits a URL into scheme, credentials, host, port and path by looking for each marker in turn on
 * what is left, giving views into the input or an owning copy built from them.
 */
#include "httpurl.h"

QString THttpUrlView::Path() const {
    return PathNeedsSlash ? QStringLiteral("/") + PathText.toString() : PathText.toString();
}

THttpUrlView ParseHttpUrlView(QStringView url) {
    THttpUrlView u;
    QStringView rest = url.trimmed();
    const qsizetype schemeEnd = rest.indexOf(u"://");
    if (schemeEnd >= 0) {
        u.Scheme = rest.left(schemeEnd);
        rest = rest.mid(schemeEnd + 3);
    }
    // The authority runs to the first slash; the path keeps that slash.
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = slash >= 0 ? rest.left(slash) : rest;
    u.PathText = slash >= 0 ? rest.mid(slash) : QStringView();
    // A query directly after the host ("host?x") starts the path too.
    const qsizetype query = authority.indexOf(u'?');
    if (query >= 0) {
        u.PathText = rest.mid(query); // the query and the path after it, as they stand
        u.PathNeedsSlash = true;
        authority = authority.left(query);
    }
    // The last "@" ends the credentials, and the password starts after the first colon in them.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QStringView credentials = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = credentials.indexOf(u':');
        u.User = colon >= 0 ? credentials.left(colon) : credentials;
        u.Password = colon >= 0 ? credentials.mid(colon + 1) : QStringView();
    }
    const qsizetype colon = authority.lastIndexOf(u':');
    // A final "]" means a bracketed address without a port, so its colons are not taken as one;
    // "[::1]:80" gives host "[::1]" and port "80".
    if (colon >= 0 && !authority.endsWith(u']')) {
        u.Host = authority.left(colon);
        u.Port = authority.mid(colon + 1);
    } else {
        u.Host = authority;
    }
    return u;
}

THttpUrl ParseHttpUrl(QStringView url) {
    const THttpUrlView v = ParseHttpUrlView(url);
    return {v.Scheme.toString(), v.User.toString(), v.Password.toString(),
            v.Host.toString(),   v.Port.toString(), v.Path()};
}
