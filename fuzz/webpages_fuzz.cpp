// The service's own pages with whatever a client sends: the page and method from the first
// byte, then the query and, after a NUL byte, the form body of a post.

#include "stationstore.h"
#include "webpages.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

TStationStore* Store = nullptr;
TWebPages* Pages = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // A store in memory: posts and played songs go into it without touching a disk.
    static TStationStore store(QStringLiteral(":memory:"));
    TStation a;
    a.Host = "127.0.0.1";
    a.Port = 8001;
    a.Name = "Rock <One>";
    a.Genre = "Rock";
    a.HomeURL = "http://127.0.0.1/rock";
    a.SongTitle = "Band - Song";
    TStation b = a;
    b.Port = 8002;
    b.StreamURL = "http://127.0.0.1:8002/live";
    store.Upsert({a, b});
    store.SetLive("127.0.0.1:8001", 2, "Other Band - Other Song");
    static TWebPages pages(store);
    pages.PostIntervalMs = 0; // every post is taken
    Store = &store;
    Pages = &pages;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const paths[] = {
        "/program/serverinfo.asp", "/program/titlesearch.asp", "/program/forums.asp",
        "/program/news.shtml",     "/redirect.asp",            "/banners/SITE=x/AREA=M_ROCK/",
        "/bannerclick/SITE=x/"};
    if (size == 0)
        return 0;
    TWebRequest r;
    r.Path = paths[data[0] % 7];
    r.Method = data[0] & 0x80 ? "POST" : "GET";
    r.Host = data[0] & 0x40 ? "127.0.0.1:8740" : "";
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    r.Query = nul < 0 ? rest : rest.left(nul);
    r.Body = nul < 0 ? QByteArray() : rest.mid(nul + 1);
    (void)Pages->Answer(r);
    return 0;
}
