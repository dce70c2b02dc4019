/*
 * Drives the rotating banner. A timer calls RequestBanner, which points the banner address at the
 * selected genre and fetches it asynchronously through FHttp, whose callbacks collect the body
 * into FData. DocumentEnd decodes that body, passes any picture to OnBanner, records a station
 * link for Click and queues Reset, which restarts the timer at the configured interval. The timer
 * stops after the application has been inactive for InactivityMs and restarts on activation. FBusy
 * and the HTTP state allow one request at a time, and a tick that finds one still running aborts
 * it through Reset.
 */
#include "bannerrotation.h"

#include "browser/genrelist.h"
#include "settings/settingsstore.h"

#include <QRandomGenerator>

namespace {
// A banner bigger than this is not kept whole (and then is not shown).
constexpr qsizetype MaxBannerBytes = 4 << 20;
} // namespace

TBannerRotation::TBannerRotation(TSettingsStore& settings, QObject* parent)
    : QObject(parent), FSettings(settings) {
    FHttp.Agent = "ZuridOZ 1.0";
    FHttp.NoCache = true;
    FHttp.OnDocBegin = [this](THttpCli*) {
        FData.clear();
        FReceiving = true;
    };
    FHttp.OnDocData = [this](THttpCli*, const char* data, int count) {
        // Chunks that would take the body past 4 << 20 bytes (4 MiB) are dropped.
        if (FReceiving && FData.size() + count <= MaxBannerBytes)
            FData.append(data, count);
    };
    FHttp.OnDocEnd = [this](THttpCli*) { DocumentEnd(); };
    connect(&FTimer, &QTimer::timeout, this, &TBannerRotation::RequestBanner);
    FInactive.setSingleShot(true);
    connect(&FInactive, &QTimer::timeout, this, [this] { FTimer.stop(); });
}

TBannerRotation::~TBannerRotation() {
    // The callback is cleared first, so DocumentEnd cannot run on this object during the abort.
    FHttp.OnDocEnd = nullptr;
    FHttp.Abort();
}

void TBannerRotation::FirstShow() {
    FTimer.start(FirstDelayMs);
}

void TBannerRotation::ApplicationDeactivated() {
    FInactive.start(InactivityMs);
}

void TBannerRotation::ApplicationActivated() {
    FInactive.stop();
    if (!FTimer.isActive())
        FTimer.start(FirstDelayMs);
}

void TBannerRotation::Reset() {
    FTimer.stop();
    if (FHttp.State() != httpReady)
        FHttp.Abort();
    FTimer.start(FSettings.BannerInterval);
    FBusy = false;
}

void TBannerRotation::RequestBanner() {
    TButtonLinks& banner = FSettings.banner;
    const QString genre = SelectedGenre ? SelectedGenre() : QString();
    if (!genre.isEmpty() && genre != TGenreList::AllServers) {
        // The first genre request saves the configured base addresses. Later genres are then
        // appended to those bases rather than to an address that already carries an area.
        if (FBaseUrl.isEmpty()) {
            FBaseUrl = banner.Text;
            FClickBaseUrl = banner.Url;
        }
        banner.Text = FBaseUrl + BannerArea(genre);
        banner.Url = FClickBaseUrl + BannerArea(genre);
    }
    // A tick that finds the last request still running aborts it, and the timer restarts at the
    // normal interval.
    if (FBusy || FHttp.State() != httpReady) {
        Reset();
        return;
    }
    if (WindowShown && !WindowShown())
        return;
    if (OnHide)
        OnHide();
    if (FSettings.Values.disablebanners)
        return;
    FTimer.stop();
    FBusy = true;
    // A random number plus the tick count makes each request address differ.
    banner.Hint = "?" + QString::number(QRandomGenerator::global()->bounded(10000)) +
                  QString::number(quint32(TickCount()));
    FHttp.URL = banner.Text + banner.Hint;
    FSettings.SetHttpProxy(FHttp);
    FReceiving = false;
    FHttp.GetAsync();
    // The timer now runs at RequestLimitMs, so a request still unfinished by the next tick is
    // reset by the busy check above.
    FTimer.start(RequestLimitMs);
}

void TBannerRotation::DocumentEnd() {
    // FReceiving is cleared at each request and set only by OnDocBegin, so an end with no document
    // begun is ignored.
    if (!FReceiving)
        return;
    FReceiving = false;
    const QByteArray data = std::exchange(FData, {});
    // Only a successful answer is a banner; an error page is not shown.
    std::optional<TBannerPicture> picture;
    if (FHttp.StatusCode == 200)
        picture = ReadBannerPicture(data);
    if (picture && OnBanner)
        OnBanner(*picture);
    // The address finally fetched (after redirections) may name a station.
    FStationLink = BannerStationLink(FHttp.Location.isEmpty() ? FHttp.URL : FHttp.Location);
    // Reset runs from the event loop rather than inside FHttp's own end-of-document callback,
    // since it may abort FHttp.
    QTimer::singleShot(0, this, [this] { Reset(); });
}

TBannerClick TBannerRotation::Click() const {
    if (!FStationLink.isEmpty())
        return {FStationLink, {}};
    // With no station link, the click goes to the banner's click address with the same hint as the
    // last request.
    return {{}, FSettings.banner.Url + FSettings.banner.Hint};
}
