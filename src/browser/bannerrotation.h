#pragma once
// The banner at the top of the main window: asks the advertising server for the next banner at
// the set interval (with the selected genre's area in the address), reads what comes back, and
// knows where a click on it leads. Pauses while the window is hidden or the program inactive.

#include "browser/bannerimage.h"
#include "net/HttpProt.h"

#include <QTimer>
#include <functional>

class TSettingsStore;

// Where a click on the banner goes: a station to start, or an address to open through the
// click-through service.
struct TBannerClick {
    QString StationLink;
    QString Address;
};

class TBannerRotation : public QObject {
    Q_OBJECT
public:
    explicit TBannerRotation(TSettingsStore& settings, QObject* parent = nullptr);
    ~TBannerRotation() override;

    // Asked at every tick: whether the window shows (not minimised, visible), and the genre
    // selected ("" or "(All Servers)" for none).
    std::function<bool()> WindowShown;
    std::function<QString()> SelectedGenre;
    // A banner arrived: show it. And before each request: hide the area.
    std::function<void(const TBannerPicture& picture)> OnBanner;
    std::function<void()> OnHide;

    // The window's first show and the program's reactivation: the next banner in 5 s.
    void FirstShow();
    void ApplicationActivated();
    void ApplicationDeactivated();
    // One tick of the banner timer.
    void RequestBanner();
    TBannerClick Click() const;

    static constexpr int FirstDelayMs = 5000, RequestLimitMs = 45000;
    int InactivityMs = 300000;
    bool Busy() const { return FBusy; }
    const QTimer& Timer() const { return FTimer; }
    const QTimer& InactivityTimer() const { return FInactive; }
    THttpCli& Http() { return FHttp; }
    QString StationLink() const { return FStationLink; }

private:
    void Reset();
    void DocumentEnd();

    TSettingsStore& FSettings;
    THttpCli FHttp;
    QTimer FTimer, FInactive;
    QByteArray FData;
    bool FReceiving = false;
    bool FBusy = false;
    QString FBaseUrl, FClickBaseUrl;
    QString FStationLink;
};
