/*
 * Lists the four web tabs with their captions and page paths, and builds their addresses from the
 * website and a station query. Enter decides where an entered tab opens and whether an existing
 * pane must navigate there. TLoadingCover counts the cover's blinks, and BeforeNavigate cancels
 * "sonavire:" links and decodes them into launch links.
 */
#include "webtabs.h"

#include "core/netutils.h"
#include "core/trace.h"

const std::array<TWebTabPage, 4>& WebTabPages() {
    // WebTabPageOf indexes this array by the tab's value, so the entries must stay in enum order.
    static const std::array<TWebTabPage, 4> pages{{
        {TWebTab::SongSearch, "Song And Artist Search", "program/titlesearch.asp"},
        {TWebTab::StationInfo, "Station Info", "program/serverinfo.asp"},
        {TWebTab::Forums, "Forums", "program/forums.asp"},
        {TWebTab::News, "Sonavire News", "program/news.shtml"},
    }};
    return pages;
}

const TWebTabPage& WebTabPageOf(TWebTab tab) {
    return WebTabPages()[size_t(tab)];
}

QString StationQuery(const QString& webAddress) {
    return "?ip=" + UrlEncode(webAddress);
}

QString TWebTabNavigation::PageAddress(TWebTab tab) const {
    return FWebsite + WebTabPageOf(tab).Path;
}

TWebTabNavigation::TEntry TWebTabNavigation::Enter(TWebTab tab) {
    switch (tab) {
    case TWebTab::StationInfo:
        return {StationPage(tab), true};
    case TWebTab::Forums: {
        TEntry entry{StationPage(tab), !ForumsQuery.isEmpty()};
        // The forums query is read once; the next entry does not navigate unless a new query is
        // set.
        ForumsQuery.clear();
        return entry;
    }
    case TWebTab::SongSearch:
    case TWebTab::News:
        break;
    }
    return {PageAddress(tab), false};
}

void TLoadingCover::Tick() {
    if (!FCoverShown)
        return;
    // Even counts show the text. After eleven ticks the count passes 10 and the cover gives up.
    FTextShown = FBlinkCount % 2 == 0;
    ++FBlinkCount;
    if (FBlinkCount > 10)
        FCoverShown = false;
}

void TLoadingCover::PageCompleted() {
    FCoverShown = false;
}

TPaneNavigation BeforeNavigate(const QString& address) {
    if (!address.startsWith(QLatin1String("sonavire:")))
        return {};
    Trace("Using Before Navigate");
    TPaneNavigation result;
    result.Cancel = true;
    // A link that fails to decode is still cancelled, but it carries no launch link.
    if (const std::optional<QByteArray> decoded = UrlDecode(address.toUtf8()))
        result.LaunchLink = QString::fromUtf8(*decoded);
    else
        Trace("A launch link with a broken escape: " + address);
    return result;
}
