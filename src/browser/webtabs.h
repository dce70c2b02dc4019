#pragma once
// The main window's web tabs as data: the page each one shows, the station queries that the
// station info and forums pages follow, and what entering a tab does to its pane. Also the
// loading cover's blinking and which addresses a pane hands to the program as launch links.

#include <QString>
#include <array>
#include <optional>

enum class TWebTab { SongSearch, StationInfo, Forums, News };

struct TWebTabPage {
    TWebTab Tab;
    const char* Caption; // the tab's caption
    const char* Path;    // the page on the service's web site, after its "/"
};
// The four web tabs in their order.
const std::array<TWebTabPage, 4>& WebTabPages();
const TWebTabPage& WebTabPageOf(TWebTab tab);

// "?ip=" and the station's web address, form-encoded.
QString StationQuery(const QString& webAddress);

// Where the web tabs go. `website` ends with "/".
class TWebTabNavigation {
public:
    explicit TWebTabNavigation(QString website) : FWebsite(std::move(website)) {}

    QString PageAddress(TWebTab tab) const;
    // The query of a station page (the forums' for any tab but station info), and the page
    // with it.
    QString& StationQueryOf(TWebTab tab) {
        return tab == TWebTab::StationInfo ? StationInfoQuery : ForumsQuery;
    }
    QString StationPage(TWebTab tab) { return PageAddress(tab) + StationQueryOf(tab); }

    struct TEntry {
        QString Address; // where a new pane starts, or an existing one is sent
        bool Navigate;   // whether an existing pane is sent there
    };
    // The user entered `tab`. The forums query is used once: entering the forums tab again
    // leaves its pane where it is.
    TEntry Enter(TWebTab tab);

    QString StationInfoQuery; // of the station last chosen, played or shown
    QString ForumsQuery;      // of the station last launched, until the forums tab is entered

private:
    QString FWebsite;
};

// The cover over a new pane: its "Loading..." text blinks once a second until the first page
// has loaded, or for about eleven seconds when none does.
class TLoadingCover {
public:
    void Tick();          // one second passed
    void PageCompleted(); // the pane finished a page
    bool CoverShown() const { return FCoverShown; }
    bool TextShown() const { return FTextShown; }
    bool Ticking() const { return FCoverShown; } // the timer stops with the cover

private:
    int FBlinkCount = 0;
    bool FCoverShown = true;
    bool FTextShown = true;
};

// What a pane does with an address it is about to load.
struct TPaneNavigation {
    bool Cancel = false;               // the pane stays where it is
    std::optional<QString> LaunchLink; // handed to the program, decoded
};
// "sonavire:" links (exact case, at the start) are the program's: cancelled and decoded (a
// broken escape is cancelled without a link). Every other address loads.
TPaneNavigation BeforeNavigate(const QString& address);
