#include "webpanes.h"

#include "browser/ui/webpane.h"
#include "core/trace.h"

#include <QEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TWebPanes::TWebPanes(QTabWidget& tabs, TWebControlFactory controls, TWebTabNavigation& navigation,
                     const TCurrentSkin& skin, QObject* owner)
    : QObject(owner), Navigation(navigation), FTabs(tabs), FControls(std::move(controls)),
      FSkin(skin) {
    Menu = new QMenu(&tabs);
    FBack = Menu->addAction("&Back");
    FForward = Menu->addAction("&Forward");
    FRefresh = Menu->addAction("&Refresh");
    connect(FBack, &QAction::triggered, this, [this] {
        if (FMenuPane)
            FMenuPane->webControl()->GoBack();
    });
    connect(FForward, &QAction::triggered, this, [this] {
        if (FMenuPane)
            FMenuPane->webControl()->GoForward();
    });
    connect(FRefresh, &QAction::triggered, this, [this] {
        if (FMenuPane)
            FMenuPane->webControl()->Refresh();
    });
    connect(&FTabs, &QTabWidget::currentChanged, this, &TWebPanes::Entered);
}

// The panes go with their manager: their handlers point at it.
TWebPanes::~TWebPanes() {
    for (QPointer<TNotifyWebForm>& pane : FPanes)
        delete pane.data();
}

QWidget* TWebPanes::AddTab(TWebTab tab) {
    auto* holder = new QWidget(&FTabs);
    (new QVBoxLayout(holder))->setContentsMargins(0, 0, 0, 0);
    holder->installEventFilter(this);
    FHolders[size_t(tab)] = holder;
    FTabs.addTab(holder, WebTabPageOf(tab).Caption);
    return holder;
}

TNotifyWebForm* TWebPanes::Pane(TWebTab tab) const {
    return FPanes[size_t(tab)];
}

std::optional<TWebTab> TWebPanes::TabAt(int index) const {
    QWidget* page = FTabs.widget(index);
    for (size_t i = 0; i < FHolders.size(); ++i)
        if (page && FHolders[i] == page)
            return TWebTab(i);
    return std::nullopt;
}

bool TWebPanes::Active(TWebTab tab) const {
    return FHolders[size_t(tab)] && FTabs.currentWidget() == FHolders[size_t(tab)];
}

void TWebPanes::Activate(TWebTab tab) {
    FByCode = true;
    FTabs.setCurrentWidget(FHolders[size_t(tab)]);
    FByCode = false;
}

// A tab page shown without the user entering it (made active by code, or the window shown
// with it active) gets its pane then; the user's entry, which follows at once, comes first.
bool TWebPanes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        for (size_t i = 0; i < FHolders.size(); ++i)
            if (FHolders[i] == watched && !FPanes[i])
                QTimer::singleShot(0, this, [this, tab = TWebTab(i)] {
                    if (!Pane(tab) && FHolders[size_t(tab)]->isVisible())
                        ShowPane(tab, false, Navigation.Enter(tab).Address);
                });
    return QObject::eventFilter(watched, event);
}

// The user entered a web tab: its pane is made when it has none yet, and the station info and
// forums pages follow the station. A tab that is not on the screen (the window closing, or not
// shown yet) makes no pane.
void TWebPanes::Entered(int index) {
    const std::optional<TWebTab> tab = TabAt(index);
    if (!tab)
        return;
    FTabs.tabBar()->setTabTextColor(index, QColor()); // read now
    FTabs.setTabToolTip(index, {});
    if (FByCode || !FHolders[size_t(*tab)]->isVisible())
        return;
    Trace("Changing to " + FTabs.tabText(index));
    const TWebTabNavigation::TEntry entry = Navigation.Enter(*tab);
    ShowPane(*tab, entry.Navigate, entry.Address);
}

void TWebPanes::MarkNew(TWebTab tab) {
    const int at = FTabs.indexOf(FHolders[size_t(tab)]);
    if (at < 0 || at == FTabs.currentIndex())
        return;
    FTabs.tabBar()->setTabTextColor(at, FTabs.palette().color(QPalette::Highlight));
    FTabs.setTabToolTip(at, "Something new: click to read it");
}

bool TWebPanes::MarkedNew(TWebTab tab) const {
    const int at = FTabs.indexOf(FHolders[size_t(tab)]);
    return at >= 0 && !FTabs.tabToolTip(at).isEmpty();
}

void TWebPanes::ShowPane(TWebTab tab, bool navigate, const QString& address) {
    QPointer<TNotifyWebForm>& pane = FPanes[size_t(tab)];
    QWidget* holder = FHolders[size_t(tab)];
    if (!holder)
        return;
    if (pane) {
        if (navigate)
            pane->Navigate(address);
        return;
    }
    pane = new TNotifyWebForm(FControls(nullptr), holder);
    pane->setObjectName(QString("pane_%1").arg(int(tab)));
    holder->layout()->addWidget(pane);
    pane->show();
    pane->OnLaunchLink = [this](const QString& link) {
        if (OnLaunchLink)
            OnLaunchLink(link);
    };
    pane->OnRefresh = [this, tab] { Refresh(tab); };
    pane->webControl()->OnRightClick = [this, control = pane->webControl()](const QPoint& at) {
        if (InterceptRightClick && !InterceptRightClick())
            control->ShowOwnMenu(at);
        else
            OpenMenu(at);
    };
    pane->ApplyPaneSkin(FSkin);
    pane->Navigate(address);
    Trace("Tried to show " + QString(WebTabPageOf(tab).Caption) + " at url: " + address);
}

// The refresh button: the station pages show the selected station, if there is one; any
// other page reloads.
void TWebPanes::Refresh(TWebTab tab) {
    TNotifyWebForm* pane = Pane(tab);
    if (!pane)
        return;
    const std::optional<QString> station =
        (tab == TWebTab::StationInfo || tab == TWebTab::Forums) && SelectedStation
            ? SelectedStation()
            : std::nullopt;
    if (!station) {
        pane->webControl()->Refresh();
        return;
    }
    Follow(tab, *station, "Server Info all together: ");
}

// The station page of `tab` (station info or forums) shows the station from now on, and at
// once when its pane is on the screen.
void TWebPanes::Follow(TWebTab tab, const QString& webAddress, const char* traceLabel) {
    Navigation.StationQueryOf(tab) = StationQuery(webAddress);
    if (Pane(tab) && Active(tab)) {
        Trace(traceLabel + Navigation.StationPage(tab));
        Pane(tab)->Navigate(Navigation.StationPage(tab));
    }
}

void TWebPanes::StationSelected(const QString& webAddress) {
    Follow(TWebTab::StationInfo, webAddress, "Server Info all together: ");
}

void TWebPanes::StationLaunched(const QString& webAddress) {
    Follow(TWebTab::Forums, webAddress, "forumsURL all together: ");
}

void TWebPanes::ShowStationInfo(const QString& webAddress) {
    Navigation.StationInfoQuery = StationQuery(webAddress);
    Activate(TWebTab::StationInfo);
    ShowPane(TWebTab::StationInfo, true, Navigation.StationPage(TWebTab::StationInfo));
}

void TWebPanes::JoinForums(const QString& webAddress) {
    Navigation.ForumsQuery = StationQuery(webAddress);
    Trace("Generated URL " + Navigation.ForumsQuery);
    Activate(TWebTab::Forums);
    ShowPane(TWebTab::Forums, true, Navigation.StationPage(TWebTab::Forums));
}

void TWebPanes::ApplySkin() {
    for (const QPointer<TNotifyWebForm>& pane : FPanes)
        if (pane)
            pane->ApplyPaneSkin(FSkin);
}

void TWebPanes::OpenMenu(const QPoint& global) {
    if (const std::optional<TWebTab> tab = TabAt(FTabs.currentIndex()))
        FMenuPane = Pane(*tab);
    FBack->setEnabled(FMenuPane && FMenuPane->CanGoBack);
    FForward->setEnabled(FMenuPane && FMenuPane->CanGoForward);
    FRefresh->setEnabled(FMenuPane);
    Menu->popup(global);
}
