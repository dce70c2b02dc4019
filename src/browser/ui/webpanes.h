#pragma once
// The main window's web tabs when the program has a browser control: a holder page per tab
// whose pane is made the first time the tab shows (not before: a pane costs hundreds of MiB),
// the station info and forums pages following the chosen station, and the panes'
// Back/Forward/Refresh menu.

#include "browser/ui/webpane.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <optional>

class QMenu;
class QTabWidget;
class TCurrentSkin;

class TWebPanes : public QObject {
    Q_OBJECT
public:
    // `website` ends with "/".
    TWebPanes(QTabWidget& tabs, TWebControlFactory controls, TWebTabNavigation& navigation,
              const TCurrentSkin& skin, QObject* owner = nullptr);
    ~TWebPanes() override;

    // Adds the (empty) page of `tab` at the end of the tabs.
    QWidget* AddTab(TWebTab tab);
    // The pane of `tab`, null until its tab has shown.
    TNotifyWebForm* Pane(TWebTab tab) const;
    // The pane the menu works on: the one of the web tab active when it last opened.
    TBaseIEForm* MenuPane() const { return FMenuPane; }

    // A station was selected in the list: the station info page shows it from now on.
    void StationSelected(const QString& webAddress);
    // A station was launched: the forums page shows its board the next time it is entered.
    void StationLaunched(const QString& webAddress);
    // The station info tab shows the station.
    void ShowStationInfo(const QString& webAddress);
    // The forums tab shows the station's board.
    void JoinForums(const QString& webAddress);
    void ApplySkin();
    // Marks the tab as having something new, until it is entered.
    void MarkNew(TWebTab tab);
    bool MarkedNew(TWebTab tab) const;
    // Opens the pane menu ("&Back", "&Forward", "&Refresh") at a screen point.
    void OpenMenu(const QPoint& global);

    // A launch link a page asked for.
    std::function<void(const QString& link)> OnLaunchLink;
    // Whether a right click in a pane opens the pane menu (else the control's own).
    std::function<bool()> InterceptRightClick;
    // The web address of the selected station, if any (refreshing the station pages uses it).
    std::function<std::optional<QString>()> SelectedStation;
    QMenu* Menu = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Entered(int index);
    // Makes the pane of `tab` at `address` when it is missing; else, with `navigate`, sends it
    // there.
    void ShowPane(TWebTab tab, bool navigate, const QString& address);
    void Refresh(TWebTab tab);
    void Follow(TWebTab tab, const QString& webAddress, const char* traceLabel);
    // Makes `tab` the active one without it counting as the user's entry.
    void Activate(TWebTab tab);
    std::optional<TWebTab> TabAt(int index) const;
    bool Active(TWebTab tab) const;

    TWebTabNavigation& Navigation;
    QTabWidget& FTabs;
    TWebControlFactory FControls;
    const TCurrentSkin& FSkin;
    std::array<QPointer<QWidget>, 4> FHolders;
    std::array<QPointer<TNotifyWebForm>, 4> FPanes;
    QPointer<TBaseIEForm> FMenuPane;
    bool FByCode = false;
    QAction *FBack = nullptr, *FForward = nullptr, *FRefresh = nullptr;
};
