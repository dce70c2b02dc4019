/*
 * Answers the web pages a client program opens: station information, song search, one message
 * board per station, news, banners and a link redirector. Each is rendered as a small HTML page.
 * Answer routes by path and method. FindStation finds a station through the store's keys and then
 * through a server-name map that Lookup rebuilds whenever the store's version changes. Texts from
 * stations, the database and requests go through Esc before they enter a page. Posting keeps two
 * limits in memory: one per peer address, and one per minute for all boards together.
 */
#include "webpages.h"

#include "core/launchlink.h"
#include "directoryanswer.h"
#include "directoryservice.h"
#include "messageservice.h"
#include "songannouncer.h"
#include "stationstore.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>

namespace {

constexpr qint64 MaxNewsBytes = 1 << 20;

// A redirection to `location` (302 Found, or 303 See Other after a post).
QByteArray Redirection(const QByteArray& location, bool afterPost = false) {
    return QByteArray(afterPost ? "HTTP/1.0 303 See Other" : "HTTP/1.0 302 Found") +
           "\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QString Esc(const QString& text) {
    return text.toHtmlEscaped();
}

// The title is escaped here; the body goes in as it is, so callers pass HTML they have already
// escaped.
QByteArray Page(int status, const QString& title, const QString& body) {
    const QString html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Esc(title) +
        "</title>\n<style>body{font-family:sans-serif;background:#10141c;color:#e8ecf2;"
        "margin:16px}a{color:#7fb8ff}th{text-align:left;padding-right:12px;color:#9aa7b8}"
        "td,th{padding:3px 8px 3px 0;vertical-align:top}.play{font-weight:bold}"
        ".post{border-top:1px solid #2a3342;padding:6px 0}.when{color:#9aa7b8;font-size:90%}"
        "input,textarea{background:#1b2230;color:#e8ecf2;border:1px solid #3a4456}</style>"
        "</head>\n<body>\n<h1>" +
        Esc(title) + "</h1>\n" + body + "\n</body></html>\n";
    return HttpResponse(status, "text/html; charset=utf-8", html.toUtf8());
}

// Zero and negative times read "unknown". Example: 86400 gives "1970-01-02 00:00 UTC".
QString When(int64_t at) {
    return at > 0 ? QDateTime::fromSecsSinceEpoch(at).toUTC().toString("yyyy-MM-dd HH:mm 'UTC'")
                  : QString("unknown");
}

// The link the program's panes turn into "play this station"; percent-encoded, as the
// program decodes pane links before reading them.
QString PlayLink(const TStation& s) {
    // Any Type other than 1 is passed as 0. The first nine characters of the built link give way
    // to the scheme prefix, and the rest is percent-encoded.
    const QString link =
        BuildLaunchLink("play", TSongAnnouncer::ServerOf(s), s.Name, s.Type == 1 ? 1 : 0);
    return "sonavire:" + QString::fromLatin1(QUrl::toPercentEncoding(link.mid(9)));
}

QString PlayAnchor(const TStation& s) {
    return "<a class=\"play\" href=\"" + Esc(PlayLink(s)) + "\">Play</a>";
}

bool IsWebAddress(const QString& url) {
    // StrictMode plus the scheme check turns away anything that is not a plain http or https
    // address with a host.
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
}

QString StationRef(const TStation& s) {
    // Percent-encoded, so it can go straight into a query string of the board links.
    return QString::fromLatin1(QUrl::toPercentEncoding(TSongAnnouncer::ServerOf(s)));
}

} // namespace

TWebPages::TWebPages(TStationStore& store) : FStore(store) {
    FClock.start();
}

bool TWebPages::Serves(QByteArrayView path) {
    // Exact paths, apart from the two banner prefixes, which take any tail.
    return path == "/program/serverinfo.asp" || path == "/program/titlesearch.asp" ||
           path == "/program/forums.asp" || path == "/program/news.shtml" ||
           path == "/redirect.asp" || path.startsWith("/banners/") ||
           path.startsWith("/bannerclick/");
}

namespace {

// The genre of a banner address's "AREA=M_GENRE/" segment, in lower case; empty for none.
QString BannerArea(QByteArrayView path) {
    // Example: "/banners/AREA=M_ROCK/top.gif" gives "rock". When no slash follows, indexOf gives
    // -1 and left takes the whole rest. A genre with any character that is not a letter or digit
    // gives none. A long genre is cut to 40 characters.
    const qsizetype at = QByteArray(path.toByteArray()).indexOf("/AREA=M_");
    if (at < 0)
        return {};
    const QByteArray rest = path.toByteArray().mid(at + 8);
    const QString genre = QString::fromUtf8(rest.left(rest.indexOf('/'))).toLower();
    for (const QChar c : genre)
        if (!c.isLetterOrNumber())
            return {};
    return genre.left(40);
}

} // namespace

// Tries the genre's GIF, then its JPEG, then the default banner. Each name is cached after its
// first read, misses and files over 1 MiB as empty arrays, so a banner added later is only seen
// after a restart.
QByteArray TWebPages::Banner(const TWebRequest& r) {
    const QString area = BannerArea(r.Path);
    QStringList names;
    if (!area.isEmpty())
        names << area + ".gif" << area + ".jpg";
    names << "sonavire.gif";
    for (const QString& name : names) {
        if (!FBanners.contains(name)) {
            QFile file(BannerDir + "/" + name);
            FBanners.insert(name, file.size() <= (1 << 20) && file.open(QIODevice::ReadOnly)
                                      ? file.readAll()
                                      : QByteArray());
        }
        const QByteArray& data = FBanners[name];
        if (!data.isEmpty())
            return HttpResponse(200, name.endsWith(".gif") ? "image/gif" : "image/jpeg", data);
    }
    return ErrorResponse(404, "no banner");
}

QByteArray TWebPages::BannerClick(const TWebRequest& r) {
    // A genre's banner leads to the song search, ours to the news.
    const QByteArray target =
        BannerArea(r.Path).isEmpty() ? "/program/news.shtml" : "/program/titlesearch.asp";
    return Redirection(target);
}

std::optional<QByteArray> TWebPages::Answer(const TWebRequest& r) {
    if (!Serves(r.Path))
        return std::nullopt;
    // The boards come before the method check because they also take POST.
    if (r.Path == "/program/forums.asp")
        return Forums(r);
    if (r.Method != "GET" && r.Method != "HEAD")
        return ErrorResponse(405, "this page is only read");
    if (r.Path == "/program/serverinfo.asp")
        return StationInfo(r);
    if (r.Path == "/program/titlesearch.asp")
        return Search(r);
    if (r.Path == "/program/news.shtml")
        return News();
    if (r.Path.startsWith("/banners/"))
        return Banner(r);
    if (r.Path.startsWith("/bannerclick/"))
        return BannerClick(r);
    return Redirect(r);
}

const TWebPages::TLookup& TWebPages::Lookup() {
    // The map is rebuilt only when the store's version has moved since the last build.
    if (FLookup.Version == FStore.Version())
        return FLookup;
    FLookup = {};
    for (const TStation& s : FStore.Stations()) {
        if (IsWebAddress(s.HomeURL))
            FLookup.HomePages.insert(s.HomeURL);
        // The first station of a name keeps it.
        for (const QString& name :
             {TSongAnnouncer::ServerOf(s), s.Host + u':' + QString::number(s.Port)})
            if (!FLookup.KeyByServer.contains(name))
                FLookup.KeyByServer.insert(name, s.Key());
    }
    FLookup.Version = FStore.Version();
    return FLookup;
}

const TStation* TWebPages::FindStation(const QByteArray& query) {
    const auto ip = QueryValue(query, "ip");
    // No ip, an empty one or one over 2048 bytes finds no station.
    if (!ip || ip->isEmpty() || ip->size() > 2048)
        return nullptr;
    // The program names a station by host:port, or by its stream address without the scheme.
    const QString key = QString::fromUtf8(*ip);
    for (const QString& candidate : {key, "http://" + key, "https://" + key})
        if (const TStation* s = FStore.Find(candidate))
            return s;
    // A stream played as MP3 is named by its host and port only.
    const auto it = Lookup().KeyByServer.constFind(key);
    // Lookup() has just brought FLookup up to date, so the member can be read directly.
    return it == FLookup.KeyByServer.cend() ? nullptr : FStore.Find(*it);
}

QByteArray TWebPages::StationInfo(const TWebRequest& r) {
    const TStation* s = FindStation(r.Query);
    if (!s)
        return Page(404, "Station Info",
                    "<p>No station is known at this address. Pick a station in the list and "
                    "open this tab again.</p>");
    QString rows;
    const auto row = [&rows](const QString& name, const QString& valueHtml) {
        rows += "<tr><th>" + Esc(name) + "</th><td>" + valueHtml + "</td></tr>\n";
    };
    row("Playing now", s->SongTitle.isEmpty() ? "<i>not known</i>" : Esc(s->SongTitle));
    row("Genre", Esc(s->Genre));
    // Example: 12 listeners with a maximum of 100 shows "12 of 100"; with no maximum just "12".
    row("Listeners", s->MaxPlayers > 0 ? QString("%1 of %2").arg(s->NumPlayers).arg(s->MaxPlayers)
                                       : QString::number(s->NumPlayers));
    row("Bit rate", s->Bitrate > 0 ? QString("%1 kbit/s").arg(s->Bitrate) : "not known");
    if (s->Uptime > 0) {
        // Example: 93784 seconds on the air shows 1 d 2 h 3 min. A start time in the future shows
        // 0.
        const int64_t up = std::max<int64_t>(0, QDateTime::currentSecsSinceEpoch() - s->Uptime);
        row("On the air since", Esc(When(s->Uptime)) + QString(" (%1 d %2 h %3 min)")
                                                           .arg(up / 86400)
                                                           .arg(up / 3600 % 24)
                                                           .arg(up / 60 % 60));
    }
    // Only http and https home pages become links.
    row("Home page", IsWebAddress(s->HomeURL)
                         ? "<a href=\"" + Esc(s->HomeURL) + "\">" + Esc(s->HomeURL) + "</a>"
                         : QString("none"));
    row("Address", Esc(TSongAnnouncer::ServerOf(*s)));
    QString played;
    // At most RecentShown songs are shown; the row is left out when there are none.
    for (const TSongPlayed& p : FStore.Database().RecentSongs(s->Key(), RecentShown))
        played += Esc(p.Title) + " <span class=\"when\">" + Esc(When(p.At)) + "</span><br>";
    if (!played.isEmpty())
        row("Recently played", played);
    const QString body = "<p>" + PlayAnchor(*s) + " this station in Sonavire.</p>\n<table>\n" +
                         rows + "</table>\n<p><a href=\"/program/forums.asp?ip=" + StationRef(*s) +
                         "\">Message board of this station</a></p>";
    return Page(200, s->Name.isEmpty() ? "Station Info" : s->Name, body);
}

// Any character that is not a letter or digit ends a word. Words are lowercased and cut to
// MaxWordLength, and at most MaxQueryWords are kept. Example: "AC/DC - Thunder!" gives "ac", "dc"
// and "thunder".
QStringList TWebPages::SearchWords(const QString& text) {
    QStringList words;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty() && words.size() < MaxQueryWords)
            words << word.left(MaxWordLength).toLower();
        word.clear();
    };
    for (const QChar c : text.left(MaxQueryWords * (MaxWordLength + 1))) {
        if (c.isLetterOrNumber())
            word += c;
        else
            flush();
    }
    flush();
    return words;
}

QByteArray TWebPages::Search(const TWebRequest& r) {
    // Cut to the same length as in SearchWords, so the form echoes back only what was searched.
    const QString text = QString::fromUtf8(QueryValue(r.Query, "q").value_or(QByteArray()))
                             .left(MaxQueryWords * (MaxWordLength + 1));
    const QStringList words = SearchWords(text);
    QString body = "<form method=\"get\" action=\"/program/titlesearch.asp\">"
                   "<input name=\"q\" size=\"40\" maxlength=\"300\" value=\"" +
                   Esc(text) +
                   "\"> <input type=\"submit\" value=\"Search\"></form>\n"
                   "<p>Finds songs and artists the stations play now or have played.</p>\n";
    if (words.isEmpty())
        return Page(200, "Song And Artist Search", body);

    // Every word must occur somewhere in the title, in any order and case. Example: "dc ac"
    // matches "AC/DC".
    const auto matches = [&words](const QString& title) {
        const QString lower = title.toLower();
        for (const QString& w : words)
            if (!lower.contains(w))
                return false;
        return true;
    };
    QString now;
    int shown = 0;
    // shown counts every match, but only the first ResultsShown enter the table.
    for (const TStation& s : FStore.Stations())
        if (!s.SongTitle.isEmpty() && matches(s.SongTitle) && shown++ < ResultsShown)
            now += "<tr><td>" + Esc(s.SongTitle) + "</td><td>" + Esc(s.Name) + "</td><td>" +
                   PlayAnchor(s) + "</td></tr>\n";
    body += "<h2>Playing now</h2>\n";
    body += now.isEmpty() ? "<p>No station plays it now.</p>\n" : "<table>\n" + now + "</table>\n";
    QString before;
    for (const TSongPlayed& p : FStore.Database().SearchSongs(words, ResultsShown)) {
        // A song whose station is not in the store copy gets empty name and play cells.
        const TStation* s = FStore.Find(p.StationKey);
        before += "<tr><td>" + Esc(p.Title) + "</td><td>" + (s ? Esc(s->Name) : QString()) +
                  "</td><td class=\"when\">" + Esc(When(p.At)) + "</td><td>" +
                  (s ? PlayAnchor(*s) : QString()) + "</td></tr>\n";
    }
    body += "<h2>Played before</h2>\n";
    body += before.isEmpty() ? "<p>Nothing found among the songs played before.</p>\n"
                             : "<table>\n" + before + "</table>\n";
    return Page(200, "Song And Artist Search", body);
}

QByteArray TWebPages::Forums(const TWebRequest& r) {
    // GET and POST both need a known station, so a post always lands on an existing board.
    const TStation* s = FindStation(r.Query);
    if (!s)
        return Page(404, "Forums",
                    "<p>No station is known at this address: each station's board is reached "
                    "from its row in the station list.</p>");
    if (r.Method == "POST")
        return PostToForum(r, *s);
    if (r.Method != "GET" && r.Method != "HEAD")
        return ErrorResponse(405, "a board is read with GET and written with POST");
    const QString self = "/program/forums.asp?ip=" + StationRef(*s);
    QString body = "<p>" + PlayAnchor(*s) + " " + Esc(s->Name) + "</p>\n";
    body += "<form method=\"post\" action=\"" + Esc(self) +
            "\"><p>Name: <input name=\"name\" maxlength=\"" + QString::number(MaxAuthorLength) +
            "\"></p><p><textarea name=\"text\" rows=\"4\" cols=\"60\" maxlength=\"" +
            QString::number(MaxPostLength) +
            "\"></textarea></p><p><input type=\"submit\" value=\"Post\"></p></form>\n";
    const std::vector<TBoardPost> posts = FStore.Database().BoardPosts(s->Key(), PostsShown);
    if (posts.empty())
        body += "<p>No posts yet: be the first.</p>\n";
    for (const TBoardPost& p : posts)
        body += "<div class=\"post\"><b>" + Esc(p.Author) + "</b> <span class=\"when\">" +
                Esc(When(p.At)) + "</span><br>" + Esc(p.Text).replace('\n', "<br>") + "</div>\n";
    return Page(200, "Message Board", body);
}

QByteArray TWebPages::PostToForum(const TWebRequest& r, const TStation& station) {
    // Fields come from the form body. "\r\n" becomes "\n" before control characters are dropped,
    // so a line break survives as one newline.
    const auto field = [&r](const char* name) {
        QString value = QString::fromUtf8(QueryValue(r.Body, name).value_or(QByteArray()));
        // Line breaks stay; other control characters go.
        value.replace("\r\n", "\n");
        value.removeIf([](QChar c) { return c.category() == QChar::Other_Control && c != '\n'; });
        return value.trimmed();
    };
    QString author = field("name");
    const QString text = field("text");
    if (text.isEmpty())
        return Page(400, "Message Board", "<p>The post is empty. Go back and write something.</p>");
    // Length is checked after cleaning and trimming.
    if (text.size() > MaxPostLength || author.size() > MaxAuthorLength)
        return Page(413, "Message Board",
                    QString("<p>A post holds at most %1 characters and a name %2.</p>")
                        .arg(MaxPostLength)
                        .arg(MaxAuthorLength));
    const qint64 now = FClock.elapsed();
    // The limits are checked in turn: per peer first, then for all boards. Neither is charged
    // until the post has been stored, so a rejected or failed post costs nothing.
    if (const auto last = FLastPost.constFind(r.Peer);
        last != FLastPost.constEnd() && now - *last < PostIntervalMs)
        return Page(429, "Message Board", "<p>Please wait a few seconds before posting again.</p>");
    // FRecentPosts holds the times of stored posts, oldest first; entries a minute old leave the
    // window.
    while (!FRecentPosts.empty() && now - FRecentPosts.front() >= 60000)
        FRecentPosts.pop_front();
    if (int(FRecentPosts.size()) >= PostsPerMinute)
        return Page(429, "Message Board",
                    "<p>The boards are very busy just now. Please try again in a minute.</p>");
    if (author.isEmpty())
        author = "Anonymous";
    try {
        FStore.Database().AddBoardPost(station.Key(),
                                       {author, text, QDateTime::currentSecsSinceEpoch()});
    } catch (const std::exception&) {
        return Page(503, "Message Board",
                    "<p>The post could not be stored just now. Please try again later.</p>");
    }
    // Past 100000 peers the whole map is dropped, so each peer's interval starts anew.
    if (FLastPost.size() > 100000) // addresses long gone are forgotten now and then
        FLastPost.clear();
    FLastPost.insert(r.Peer, now);
    FRecentPosts.push_back(now);
    // After a post, the board is shown again (a reload does not post twice).
    const QByteArray self = "/program/forums.asp?ip=" + StationRef(station).toLatin1();
    return Redirection(self, true);
}

QByteArray TWebPages::News() {
    // Without a news file the built-in text is used; a file is read up to 1 MiB.
    QByteArray text = DefaultMotdText;
    if (!NewsFile.isEmpty()) {
        QFile file(NewsFile);
        if (!file.open(QIODevice::ReadOnly))
            return Page(503, "Sonavire News", "<p>The news cannot be read just now.</p>");
        text = file.read(MaxNewsBytes);
    }
    // Only the text after the header lines, when there are any.
    for (const char* separator : {"MOTD\r\n", "MOTD\n"}) {
        const qsizetype at =
            text.startsWith(separator) ? 0 : text.indexOf("\n" + QByteArray(separator));
        if (at >= 0) {
            text = text.mid(at + (at == 0 ? 0 : 1) + qsizetype(strlen(separator)));
            break;
        }
    }
    if (text.contains("{\\rtf"))
        return Page(200, "Sonavire News",
                    "<p>Today's news is in rich text: the program's News tab shows it.</p>");
    QString body;
    // Paragraphs are split at blank lines, which may hold spaces; single line breaks become <br>.
    for (const QString& paragraph : QString::fromUtf8(text).split(
             QRegularExpression("\\r?\\n\\s*\\r?\\n"), Qt::SkipEmptyParts))
        body += "<p>" + Esc(paragraph.trimmed()).replace('\n', "<br>") + "</p>\n";
    return Page(200, "Sonavire News", body);
}

bool TWebPages::OwnAddress(const QString& url, const QByteArray& host) const {
    // Relative paths count as ours, except "//" (another host) and anything with a backslash.
    if (url.startsWith('/'))
        return !url.startsWith("//") && !url.contains('\\');
    const QUrl u(url, QUrl::StrictMode);
    // Only http addresses whose host agrees with the request's Host header are ours.
    if (host.isEmpty() || !IsWebAddress(url) || u.scheme() != "http")
        return false;
    // A Host header without a port names the host only (some clients leave the port out).
    const QString named = QString::fromLatin1(host).toLower();
    if (!named.contains(u':'))
        return u.host().toLower() == named;
    return u.host().toLower() + ":" + QString::number(u.port(80)) == named;
}

bool TWebPages::Issued(const QString& url) {
    return Lookup().HomePages.contains(url);
}

QByteArray TWebPages::Redirect(const TWebRequest& r) {
    const QString url = QString::fromUtf8(QueryValue(r.Query, "url").value_or(QByteArray()));
    // Our own pages and the home pages of our stations are followed at once.
    if ((OwnAddress(url, r.Host) || Issued(url)) && url.size() <= 4096 && !url.contains('\r') &&
        !url.contains('\n'))
        return Redirection(QUrl(url).toEncoded());
    // Anything else is shown, not followed: the service does not send people to addresses
    // it did not give out.
    if (!IsWebAddress(url))
        return Page(400, "Link", "<p>This is not a web address.</p>");
    return Page(200, "Link",
                "<p>This link leads to another site:</p><p><a href=\"" + Esc(url) + "\">" +
                    Esc(url) + "</a></p><p>Open it only if you trust it.</p>");
}
