#pragma once
// The service's own web pages, plain HTML readable in any browser and in the program's web
// panes: a station's information with a play link, the song and artist search, a message
// board per station, the news, and the click-through redirect (which leaves only for
// addresses the service itself gives out: it is not an open redirect).

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <deque>
#include <optional>

class TStationStore;
struct TStation;

struct TWebRequest {
    QByteArray Method, Path, Query, Body;
    QByteArray Host; // the Host header: absolute addresses on it are our own
    QHostAddress Peer;
};

class TWebPages {
public:
    explicit TWebPages(TStationStore& store);

    // The whole HTTP answer for a path these pages serve; nothing for any other path.
    std::optional<QByteArray> Answer(const TWebRequest& request);
    static bool Serves(QByteArrayView path);

    QString NewsFile;  // the message-of-the-day file; empty: our greeting
    QString BannerDir; // sonavire.gif, and GENRE.jpg or GENRE.gif for a genre's area
    static constexpr int MaxQueryWords = 8, MaxWordLength = 40, ResultsShown = 50;
    static constexpr int MaxAuthorLength = 40, MaxPostLength = 2000, PostsShown = 50;
    static constexpr int RecentShown = 10; // played songs on a station's page
    // One post per address in this time, and at most PostsPerMinute from all addresses
    // together (many addresses cannot grow the store without end); more are answered 429.
    int PostIntervalMs = 20000;
    int PostsPerMinute = 60;

    // The search words of a query: letters and digits only, at most MaxQueryWords.
    static QStringList SearchWords(const QString& text);

private:
    QByteArray StationInfo(const TWebRequest& r);
    QByteArray Search(const TWebRequest& r);
    QByteArray Forums(const TWebRequest& r);
    QByteArray PostToForum(const TWebRequest& r, const TStation& station);
    QByteArray News();
    QByteArray Redirect(const TWebRequest& r);
    QByteArray Banner(const TWebRequest& r);
    QByteArray BannerClick(const TWebRequest& r);
    bool OwnAddress(const QString& url, const QByteArray& host) const;
    const TStation* FindStation(const QByteArray& query);
    bool Issued(const QString& url);

    // What the pages look stations up by besides their keys, made again once the stations
    // have changed and a lookup needs it (not per request: a miss would otherwise cost a pass
    // over every station).
    struct TLookup {
        uint64_t Version = 0;
        QSet<QString> HomePages;             // for the redirect
        QHash<QString, QString> KeyByServer; // host:port (and stream path) -> station key
    };
    const TLookup& Lookup();

    TStationStore& FStore;
    QHash<QHostAddress, qint64> FLastPost; // address -> FClock time of its last post
    std::deque<qint64> FRecentPosts;       // FClock times of the posts of the last minute
    QElapsedTimer FClock;
    TLookup FLookup;
    QHash<QString, QByteArray> FBanners; // file name -> its bytes, read once
};
