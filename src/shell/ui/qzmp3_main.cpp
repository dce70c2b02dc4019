/*
 * The main window: a left bar of genres and links, a strip of station buttons, the station table,
 * a player box and tabbed pages, with a status bar below. The constructor sets only the window
 * frame; FormCreate runs the dependency check, creates the subsystems, builds the controls and
 * then wires the station browser, banner and song alerts. Launch links from any source go through
 * SetPendingCommand, which queues one RunPendingCommand that hands the link to TMainCommands. View
 * state, placement and the favourites files are saved on close and on destruction.
 */
#include "qzmp3_main.h"

#include "maincommands.h"
#include "mediacontrols.h"
#include "shell/appcontext.h"

#include "WinCons.h"
#include "alerts/songalerts.h"
#include "alerts/ui/informuser_main.h"
#include "alerts/ui/songNotify_main.h"
#include "alerts/ui/whatsplaying_main.h"
#include "browser/bannerrotation.h"
#include "browser/favorites.h"
#include "browser/stationbrowser.h"
#include "browser/ui/addgenre_main.h"
#include "browser/ui/bannerarea.h"
#include "browser/ui/finddialog.h"
#include "browser/ui/manualconnect_main.h"
#include "browser/ui/stationdelegate.h"
#include "browser/ui/webpanes.h"
#include "browser/webtabs.h"
#include "chat/channelnames.h"
#include "chat/ui/chat_main.h"
#include "core/buycd.h"
#include "core/error.h"
#include "core/launchlink.h"
#include "core/netutils.h"
#include "core/playlist.h"
#include "core/strings.h"
#include "core/ui/prompt.h"
#include "core/ui/skincolours.h"
#include "core/ui/urlopen.h"
#include "directory/ui/info_main.h"
#include "platform/desktopnotify.h"
#include "platform/mpris.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/urlprotocol.h"
#include "player/ui/player_main.h"
#include "service/ui/motd_main.h"
#include "service/ui/update_main.h"
#include "settings/playersearch.h"
#include "settings/settingsstore.h"
#include "settings/ui/config_main.h"
#include "skins/bitmapcache.h"
#include "skins/colours.h"
#include "skins/currentskin.h"
#include "skins/ui/skinglyphs.h"
#include "skins/ui/skinnedframe.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The application's palette with every colour marked as set, so that it is not replaced by
// the colours a parent passes down.
QPalette SystemPalette() {
    QPalette system = QApplication::palette();
    system.setResolveMask(~QPalette::ResolveMask(0));
    return system;
}

// AttachPlayer checks for this prefix to turn "Playing ..." into "Stopped" when the player goes
// idle, while leaving other status texts alone.
const QString PlayingPrefix = QStringLiteral("Playing ");

// Initial widths of the six columns (name, speed, listeners, quality, avg time, uptime).
const int DefaultWidths[6] = {325, 60, 70, 60, 75, 60};
} // namespace

// The command handler keeps a reference to this window, and the navigation starts from the
// configured web site. No child control exists until FormCreate runs.
Tqzmp3_form::Tqzmp3_form(TAppContext& app, TOptions options, QWidget* owner)
    : QMainWindow(owner), FApp(app), FSettings(&app.Settings()), FOptions(std::move(options)),
      FCommands(std::make_unique<TMainCommands>(*this)),
      FWebNavigation(std::make_unique<TWebTabNavigation>(app.Settings().Const.website)) {
    setObjectName("qzmp3_form");
    setWindowTitle(Res::ApplicationTitle);
    setMinimumSize(500, 230);
    setAcceptDrops(true); // playlists and stream addresses dropped on the window play
    setMaximumSize(1600, 1200);
    resize(900, 640);
}

Tqzmp3_form::~Tqzmp3_form() {
    FWebPanes.reset(); // first: taking the tabs apart must not make panes
    if (FBrowser) {
        // A save failure is shown in a box instead of leaving the destructor.
        try {
            FBrowser->SaveFiles();
        } catch (const EError& e) {
            MessageBoxPrompt(e.Message(), Res::ApplicationTitle, TPromptKind::Error,
                             TPromptButtons::Ok);
        }
        // Set after the save, so the list knows it is going away from then on.
        FBrowser->List.ShuttingDown = true;
    }
    // The view lets go of the browser's model before the window's children are taken apart.
    if (server_list)
        server_list->setModel(nullptr);
    // Song lines that still arrive while the window goes do nothing.
    if (TSongAlerts* alerts = FApp.Alerts()) {
        alerts->OnAlert = nullptr;
        alerts->OnStationSong = nullptr;
    }
    // Only popups still open are closed; AlertPopups skips those already deleted.
    for (TInformUser* popup : AlertPopups())
        popup->close();
}

void Tqzmp3_form::FormCreate() {
    const auto openUpdater = [this] {
        Tupdate_form updater(FSettings, FOptions.Prompt, this);
        updater.SetConfigure([this] { ConfigureClick(); });
        updater.exec();
    };
    // Runs on every call, before anything is created. After an update the process ends with 0, and
    // after a cancel with 1, as EProcessExit.
    switch (DependencyCheck(FOptions.Dependencies, *FSettings, FOptions.Prompt, openUpdater)) {
    case TDependencyResult::Passed:
        break;
    case TDependencyResult::EndAfterUpdate:
        throw EProcessExit(0);
    case TDependencyResult::EndCancelled:
        throw EProcessExit(1);
    }
    if (FCreated)
        return; // a second run (start-up error handling) only repeats the check
    FCreated = true;
    // Start and restore share one tick; changeEvent adds to VisibleTime from LastRestoreTick each
    // time the window is minimised.
    FSettings->RunStartTick = FSettings->LastRestoreTick = TickCount();
    FSettings->VisibleTime = 0;

    // The subsystems must exist before FBrowser is taken, and BuildControls uses the browser's
    // model, genres and settings.
    FApp.CreateSubsystems();
    FBrowser = FApp.Browser();
    // Only bitmaps tagged 1 repaint the station table; other loads are ignored here.
    FApp.Bitmaps()->OnLoaded = [this](TBitmapCache*, const TCachedBitmap& bitmap) {
        if (bitmap.Tag == 1 && server_list)
            server_list->viewport()->update();
    };
    // Made before BuildControls, which puts it in the first tab.
    FChat = std::make_unique<Tchat_form>();
    // The order matters: the Wire steps need the controls that BuildControls makes, and WireAlerts
    // needs the what's-playing pane in particular.
    BuildControls();
    WireBrowser();
    WireBanner();
    WireAlerts();
    SpanPlaceholder();
    FillGenreList();
    // The skinned frame is used only when the settings do not ask for the system frame.
    FFrame = new TSkinnedFrame(*this);
    FFrame->OnMaximize = [this] { MaximizeButtonClick(); };
    FFrame->SetEnabled(!FSettings->Values.systemframe);
    // False themes only this window. A later skin change calls ApplySkin(true), which also
    // recolours the other windows and the player.
    ApplySkin(false);
    connect(&FApp.Skin(), &TCurrentSkin::Changed, this, [this] { ApplySkin(true); });
    if (!FApp.Skin().LastError().isEmpty())
        status_text->setText("The skin \"" + FSettings->SkinName() + "\" could not be loaded (" +
                             FApp.Skin().LastError() + "); the default skin is used.");

    if (FOptions.RegisterProtocol)
        for (const QString& line :
             RegisterLaunchProtocol(QCoreApplication::applicationFilePath()).Trace)
            Trace(line);
    // The command handler listens only when the current sink is a debug console window.
    if (auto* console = dynamic_cast<TWinConsole*>(ConsoleSink()))
        console->RegisterListener(FCommands.get());
    // Only the saved position is used; the size stays as the constructor set it.
    if (const auto placement = ReadPlacement(FApp.Registry(), RegKeys::MainForm))
        move(placement->Left, placement->Top);
    FMedia = std::make_unique<TMainMediaControls>(*this);
    // A preset DesktopBus takes the place of the session bus, and the media service and the
    // notifier share that one connection.
    const QDBusConnection desktop = DesktopBus ? *DesktopBus : QDBusConnection::sessionBus();
    FMpris = std::make_unique<TMprisService>(*FMedia, desktop);
    FNotifier = new TDesktopNotifier(desktop, this);
    Trace("Main window created");
}

void Tqzmp3_form::Attach(Taddgenre_form* addGenre, Tmanualconnect_form* manualConnect,
                         Tplayer_form* player) {
    // Any of the three may be null. The dialogs are then made on the stack when needed, and the
    // first launch creates a player of its own.
    FAddGenre = addGenre;
    FManualConnect = manualConnect;
    FPlayer = player;
    if (player)
        AttachPlayer(player);
}

void Tqzmp3_form::AttachNotification(TSongNotification* dialog) {
    FNotification = dialog;
}

void Tqzmp3_form::OpenNotification() {
    if (FNotification)
        FNotification->OpenFromButton();
}

void Tqzmp3_form::WireAlerts() {
    TSongAlerts& alerts = *FApp.Alerts();
    // The capacity is read on each call, so later changes to the settings are seen.
    const auto capacity = [this] { return FSettings->ConnectionCapacity(); };
    FWhatsPlaying->Capacity = capacity;
    FWhatsPlaying->OnLaunchLink = [this](const QString& link) { SetPendingCommand(link); };
    FWhatsPlaying->OnPrompt = [this] { OpenNotification(); };
    alerts.OnAlert = [this](const TSongAlert& alert) { ShowAlert(alert); };
    alerts.OnStationSong = [this](const TSongLine& line) {
        // Whether a song line updates the list depends on the genre showing, on whether a refresh
        // is running and on the line's genre.
        if (StationsTakeSong(FBrowser->CurrentGenre(), FBrowser->Refreshing(), line.Genre))
            FBrowser->TakeSong(line.Server, line.Song);
    };
}

QList<TInformUser*> Tqzmp3_form::AlertPopups() const {
    QList<TInformUser*> open;
    // A QPointer turns null once its popup is deleted, so closed popups drop out here.
    for (const QPointer<TInformUser>& popup : FPopups)
        if (popup)
            open << popup.data();
    return open;
}

void Tqzmp3_form::ShowAlert(const TSongAlert& alert) {
    // Popups deleted since the last alert are pruned, so only open ones count towards the cap and
    // the slots.
    FPopups.removeAll(nullptr);
    // A flood of matching lines must not bury the desktop in windows.
    if (FPopups.size() >= MaxAlertPopups) {
        Trace("Song alert not shown (" + QString::number(MaxAlertPopups) +
              " are open): " + alert.Line.Song);
        return;
    }
    // The popup has no parent: it is a window of its own on the desktop.
    auto* popup = new TInformUser(alert, FSettings->ConnectionCapacity());
    // The server is captured by value, so the callback still knows the station after the alert
    // itself is gone.
    popup->OnLaunchLink = [this, server = alert.Line.Server](const QString& link) {
        // Listen with "record a song I answer an alert for": recorded from what was kept when
        // the station plays already, else from its start.
        if (FPlayer && FPlayer->RecordsAlerts() && link.contains("`play`")) {
            if (FPlayer->RecordAlertSong(server))
                return;
            // Set before the link is queued, so the launch that the queued command makes sees it.
            FPlayer->RecordNextLaunch = true;
        }
        SetPendingCommand(link);
    };
    popup->OnRequest = [this] {
        // A request from the popup opens the song alert dialog only when it is not already
        // showing.
        if (FNotification && !FNotification->isVisible())
            FNotification->Open();
    };
    // Popups stand in columns from the screen's top right corner, each in the first place no
    // open popup holds.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    popup->adjustSize();
    const int step = popup->height() + 16;
    // Popups per column is how many steps fit below a 16-pixel margin, and always at least one. A
    // 768-pixel area with 104-pixel popups gives a step of 120 and (768 - 16) / 120 = 6 per
    // column.
    const int perColumn = qMax(1, (area.height() - 16) / step);
    QList<int> taken;
    for (const QPointer<TInformUser>& open : FPopups)
        taken << open->property("slot").toInt();
    int slot = 0;
    // Takes the lowest slot number no open popup holds, so a gap left by a closed popup is filled
    // first.
    while (taken.contains(slot))
        ++slot;
    popup->setProperty("slot", slot);
    // Slot 7 with 6 per column sits in the second column, second row. Its x is two popup widths
    // plus margins left of the right edge, and its y is 16 + 120 below the top.
    popup->move(area.right() - (slot / perColumn + 1) * (popup->width() + 16),
                area.top() + 16 + (slot % perColumn) * step);
    ApplySkinPictures(*popup, FApp.Skin());
    // With desktop notifications on, the same alert also goes to the desktop, with a "Listen"
    // action that queues a play link for the line's server.
    if (FApp.Alerts()->Options.DesktopNotify) {
        const QString link = BuildLaunchLink("play", alert.Line.Server, alert.Line.Title);
        FNotifier->Notify("Song alert: " + alert.Request,
                          alert.Line.Song +
                              (alert.Line.Title.isEmpty() ? "" : " on " + alert.Line.Title),
                          "Listen", [this, link] { SetPendingCommand(link); });
    }
    // Added only after its slot is chosen, so the popup does not count against itself.
    FPopups << popup;
    popup->show();
}

void Tqzmp3_form::AttachPlayer(Tplayer_form* player) {
    // Both an attached player and the window's own player are set up here, so both get the same
    // skin, data folder and callbacks.
    player->SetDataDir(FApp.DataDir());
    player->ApplySkin(FApp.Skin());
    player->ShowError = [this](const QString& text) { Message(text); };
    player->Confirm = [this](const QString& text) {
        return FOptions.Prompt(text, Res::ApplicationTitle, TPromptKind::Warning,
                               TPromptButtons::OkCancel);
    };
    // The player box sits between the list and the tabs; it shows while a station plays.
    const auto dockIn = [this](Tplayer_form* bar) {
        // Reparenting moves the bar into the player box, and the box's layout places it there.
        bar->setParent(FPlayerBox);
        FPlayerBox->layout()->addWidget(bar);
        bar->show();
    };
    dockIn(player);
    // A bar coming back from the screen edge docks the same way.
    player->OnDockBack = dockIn;
    player->OnMainWindowVisible = [this](bool visible) {
        // While the bar is on the screen edge it stands for the program: no tray icon.
        if (FTray)
            FTray->setVisible(visible);
        if (visible)
            BringToFront();
        else
            hide();
    };
    player->OnActiveChanged = [this](bool active) {
        // Reads FPlayer, not the bar passed in. The box shows while a station plays or while the
        // bar is on the screen edge.
        FPlayerBox->setVisible(active || FPlayer->OnScreenEdge());
        if (!active && status_text->text().startsWith(PlayingPrefix))
            status_text->setText("Stopped");
    };
}

void Tqzmp3_form::BuildControls() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* bar = FLeftBar = new QWidget(central);
    bar->setFixedWidth(180);
    BuildLeftBar(bar);
    outer->addWidget(bar);

    auto* centre = new QWidget(central);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    // The actions must exist before the button strip that shows them.
    BuildActions();
    banner_area = new TBannerArea(centre);
    column->addWidget(banner_area, 0, Qt::AlignLeft);
    auto* strip = new QHBoxLayout;
    const std::pair<QAction*, const char*> strip_buttons[] = {
        {launch_act, "btn_listen.bmp"},          {addfav_act, "btn_addserver.bmp"},
        {removefav_act, "btn_removeserver.bmp"}, {refreshsel_act, "btn_refreshind.bmp"},
        {copy_act, "btn_copyserver.bmp"},        {find_act, "btn_findserver.bmp"},
        {joinchat_act, "btn_joinchat.bmp"}};
    for (const auto& [a, picture] : strip_buttons) {
        auto* b = new QToolButton(centre);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Kept with their picture names, so ApplySkin can give each button its glyph again.
        FGlyphButtons.append({b, picture});
        // The launch button never gets narrower than 43 pixels.
        if (a == launch_act)
            b->setMinimumWidth(43);
        strip->addWidget(b);
    }
    auto* manual = new QToolButton(centre);
    manual->setText("Connect...");
    manual->setToolTip("Manually connect to a specific server");
    connect(manual, &QToolButton::clicked, this, &Tqzmp3_form::ManualConnect);
    strip->addWidget(manual);
    // Shown while the last update got no list.
    retry_butt = new QToolButton(centre);
    retry_butt->setText("Retry");
    retry_butt->setToolTip("Ask the station directory again");
    retry_butt->hide();
    connect(retry_butt, &QToolButton::clicked, this, [this] {
        // Clicking refresh_butt runs its full handler: the resource warning, the news request and
        // the refresh itself.
        if (!FBrowser->Refreshing())
            refresh_butt->click();
    });
    strip->addWidget(retry_butt);
    homepage_label = new QLabel(centre);
    homepage_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The tooltip holds "Server Home Page", a line break and the address; LinkClick opens what
    // follows the line break.
    connect(homepage_label, &QLabel::linkActivated, this,
            [this] { LinkClick(homepage_label->toolTip()); });
    // The address gives way to the buttons in a narrow window (its hint keeps it whole).
    homepage_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    strip->addWidget(homepage_label, 1);
    column->addLayout(strip);

    server_list = new QTableView(centre);
    // A table view: rows are added one by one while stations answer, and it takes that in
    // constant time where a tree view lays out every row again.
    server_list->verticalHeader()->hide();
    server_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    server_list->setShowGrid(false);
    server_list->setWordWrap(false);
    server_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    server_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    server_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    server_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view shows the browser's model directly; the window does not own it.
    server_list->setModel(&FBrowser->Model);
    FDelegate = new TStationDelegate(FBrowser->Model, server_list);
    FDelegate->Bitmaps = FApp.Bitmaps();
    FDelegate->ButtonFolder =
        QUrl(FSettings->DirectoryURL()).resolved(QUrl("/buttons/")).toString();
    FDelegate->IsFavorite = [this](const TStationInfo& s) { return FBrowser->IsFavorite(s); };
    server_list->setItemDelegate(FDelegate);
    {
        QStyleOptionViewItem probe;
        probe.initFrom(server_list);
        // Rows have a fixed height of twice the delegate's base height, measured with the table's
        // own style options.
        server_list->verticalHeader()->setDefaultSectionSize(2 * FDelegate->RowBaseHeight(probe));
    }
    server_list->horizontalHeader()->setSectionsMovable(false);
    server_list->horizontalHeader()->setSectionsClickable(true);
    server_list->horizontalHeader()->setSortIndicatorShown(true);
    server_list->horizontalHeader()->setStretchLastSection(true);
    // A minimum of 0 lets SetupColumns hide the Basic style's columns by giving them width 0.
    server_list->horizontalHeader()->setMinimumSectionSize(0);
    connect(server_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tqzmp3_form::HeaderClicked);
    connect(server_list->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                // A first column dragged narrower than 250 springs back to 250, but width 0 is
                // left alone.
                if (section == 0 && size < 250 && size > 0)
                    server_list->horizontalHeader()->resizeSection(0,
                                                                   250); // never narrower than 250
            });
    connect(server_list, &QTableView::doubleClicked, this, [this] {
        launch_act->trigger();
        // The forums page shows the launched station's board the next time it is entered.
        const TSCServer* s = SelectedStation();
        if (FWebPanes && s)
            FWebPanes->StationLaunched(StationWebAddress(*s));
    });
    connect(server_list, &QTableView::customContextMenuRequested, this,
            &Tqzmp3_form::ShowStationMenu);
    connect(server_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tqzmp3_form::SelectionChanged);
    // Return launches only while the table has focus.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), server_list);
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { launch_act->trigger(); });

    tabs = new QTabWidget(centre);
    // The chat page is first, then the web or plain pages, then What's Playing. The same order
    // decides which skin tab icon each page gets.
    tabs->addTab(FChat.get(), "Chat");
    if (BrowserAvailable())
        BuildWebTabs();
    else
        BuildPlainTabs();
    FWhatsPlaying = new TWhatsPlayingPane(FApp.Alerts()->Model, tabs);
    tabs->addTab(FWhatsPlaying, "What's Playing Now");
    for (int i = 0; i < tabs->count(); ++i)
        FTabPages << tabs->widget(i); // the fixed pages, in the order of the skin's tab icons
    // The pages and the list keep the system's colours, not the window's light text.
    tabs->setPalette(SystemPalette());
    server_list->setPalette(SystemPalette());
    // Splitter children: 0 is the table, 1 the player box, 2 the tabs. Table and tabs share extra
    // height 3 to 1.
    FSplitter = new QSplitter(Qt::Vertical, centre);
    FSplitter->addWidget(server_list);
    FPlayerBox = new QWidget(centre);
    (new QVBoxLayout(FPlayerBox))->setContentsMargins(0, 0, 0, 0);
    // The player box never grows taller than 40 pixels.
    FPlayerBox->setMaximumHeight(40);
    FPlayerBox->hide();
    FSplitter->addWidget(FPlayerBox);
    FSplitter->addWidget(tabs);
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(2, 1);
    // The tab area grows by dragging, but its top stays at least 200 pixels down the window
    // and 100 above its bottom.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        const int top = tabs->mapTo(this, QPoint(0, 0)).y();
        // The allowed range is 200 to height - 100, and never below 200. With a 640-pixel window,
        // tabs dragged to 150 give wanted 200, so 50 pixels move from the tabs to the table. In a
        // window of 250 the top is always put at 200.
        const int wanted = qBound(200, top, qMax(200, height() - 100));
        if (wanted != top) {
            QList<int> sizes = FSplitter->sizes();
            const int delta = wanted - top;
            sizes[0] += delta;
            sizes[2] -= delta;
            FSplitter->setSizes(sizes);
        }
    });
    column->addWidget(FSplitter, 1);
    outer->addWidget(centre, 1);
    setCentralWidget(central);

    gauge = new QProgressBar(this);
    gauge->setFixedWidth(75);
    gauge->setTextVisible(false);
    // The gauge runs 0 to 100; a negative progress value switches it to a busy bar in WireBrowser.
    gauge->setRange(0, 100);
    gauge->setValue(0);
    status_text = new QLabel(" Status", this);
    status_text->setMinimumWidth(130);
    listeners_text = new QLabel(this);
    statusBar()->addWidget(gauge);
    // The status text takes the room: a failure is told there in a whole sentence.
    statusBar()->addWidget(status_text, 1);
    statusBar()->addPermanentWidget(listeners_text);
    // The saved column widths and sort are restored only once the table has its model.
    RestoreViewState();
}

// With web panes the four web tabs hold panes made when each tab first shows; the news window
// stays hidden and only fetches the message of the day and its settings.
void Tqzmp3_form::BuildWebTabs() {
    FWebPanes =
        std::make_unique<TWebPanes>(*tabs, FOptions.WebControls, *FWebNavigation, FApp.Skin());
    for (const TWebTabPage& page : WebTabPages())
        FWebPanes->AddTab(page.Tab);
    FWebPanes->OnLaunchLink = [this](const QString& link) { SetPendingCommand(link); };
    // The flag is read on every right click, so a console toggle counts at once.
    FWebPanes->InterceptRightClick = [this] { return FCommands->InterceptRightClick(); };
    // The panes get the address of the first selected station, or nothing when no station is
    // selected.
    FWebPanes->SelectedStation = [this]() -> std::optional<QString> {
        if (const TSCServer* s = SelectedStation())
            return StationWebAddress(*s);
        return std::nullopt;
    };
    FNews = new Tmotd_form(*FSettings, this);
    // A window of its own, kept hidden. It only fetches the message of the day and the settings
    // that come with it.
    FNews->setWindowFlag(Qt::Window);
    FNews->hide();
    // A new message marks the news tab rather than opening it: opening it would make the news
    // pane, whose engine costs more memory than the rest of the program, at every start.
    FNews->OnBringToFront = [this] { FWebPanes->MarkNew(TWebTab::News); };
    WireNews();
}

void Tqzmp3_form::WireNews() {
    // Yes to the offer opens the updater modally; its Configure button opens the settings dialog.
    FNews->OnUpdateOffer = [this] {
        if (FOptions.Prompt("There is a new version available.\r\nWould you like to launch the "
                            "auto-update program now?",
                            "Sonavire", TPromptKind::Information, TPromptButtons::YesNo)) {
            Tupdate_form updater(FSettings, FOptions.Prompt, this);
            updater.SetConfigure([this] { ConfigureClick(); });
            updater.exec();
        }
    };
}

bool Tqzmp3_form::BrowserAvailable() const {
    // True exactly when web controls were supplied at start-up.
    return bool(FOptions.WebControls);
}

// Without a browser control: the search and forum pages open in the desktop's browser, and the
// server-info window is the station info page.
void Tqzmp3_form::BuildPlainTabs() {
    for (const char* caption : {"Song And Artist Search", "Station Info", "Forums"}) {
        if (QLatin1String(caption) == QLatin1String("Station Info")) {
            // Without web panes the server-info window is the station info page.
            FInfo = new Tinfo_form(tabs);
            tabs->addTab(FInfo, caption);
            // No link label is made for this caption.
            continue;
        }
        // Without web panes these pages open in the desktop's web browser.
        const bool search = QLatin1String(caption) == QLatin1String("Song And Artist Search");
        auto* page = new QLabel(
            search ? QString("Find the songs and artists the stations play now and played "
                             "before.<br><br><a href=\"search\">Open the Song And Artist "
                             "Search in your web browser</a>")
                   : QString("Each station has a message board. Right-click a station and "
                             "choose <b>Join Forums</b> to open its board in your web browser."),
            tabs);
        page->setAlignment(Qt::AlignCenter);
        page->setWordWrap(true);
        page->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Both labels get this handler, but only the search text holds a link, and it opens the
        // site's title search page.
        connect(page, &QLabel::linkActivated, this,
                [this] { OpenURL(FSettings->Const.website + "program/titlesearch.asp"); });
        tabs->addTab(page, caption);
    }
    // Without web panes the news window sits in the tab area as the news page; it asks for
    // the message of the day at the first show.
    FNews = new Tmotd_form(*FSettings, tabs);
    tabs->addTab(FNews, "Sonavire News");
    // Bringing the news forward just selects its tab.
    FNews->OnBringToFront = [this] { tabs->setCurrentWidget(FNews); };
    WireNews();
}

void Tqzmp3_form::BuildLeftBar(QWidget* bar) {
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* company = FCompanyButton = new QToolButton(bar);
    company->setText(Res::ApplicationTitle);
    // Link buttons keep their address in the tooltip after a line break, in the form LinkClick
    // reads.
    company->setToolTip(FSettings->company.Hint + "\r\n" + FSettings->company.Url);
    connect(company, &QToolButton::clicked, this,
            [this, company] { LinkClick(company->toolTip()); });
    layout->addWidget(company);

    genre_list = new QListWidget(bar);
    genre_list->setToolTip("Select a genre; right click for more");
    genre_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(genre_list, &QListWidget::customContextMenuRequested, this,
            &Tqzmp3_form::ShowGenreMenu);
    // The highlighted entry is always the one a refresh asks for.
    connect(genre_list, &QListWidget::currentRowChanged, this,
            [this](int row) { FBrowser->HighlightGenre(row); });
    connect(genre_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FBrowser->SelectGenre(genre_list->row(item), false); });
    connect(genre_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!FBrowser->AutoRefresh())
            FBrowser->SelectGenre(genre_list->row(item), true);
    });
    layout->addWidget(genre_list, 1);

    auto* row = new QHBoxLayout;
    refresh_butt = new QPushButton("Refresh", bar);
    refresh_butt->setCheckable(true);
    refresh_butt->setToolTip("Refresh the list for the selected genre");
    connect(refresh_butt, &QPushButton::clicked, this, [this] {
        ResourceWarning(TPlatformResourceProbe(), FOptions.Prompt);
        if (FNews)
            FNews->Request();
        FBrowser->RefreshButton();
        // A checkable button toggles on its own when clicked; this puts it back to whether a
        // refresh is really running.
        refresh_butt->setChecked(FBrowser->Refreshing());
    });
    favorites_butt = new QPushButton("Favorites", bar);
    favorites_butt->setCheckable(true);
    connect(favorites_butt, &QPushButton::toggled, this,
            [this](bool down) { FBrowser->FavoritesButton(down); });
    configure_butt = new QPushButton("Configure", bar);
    configure_butt->setToolTip("Change your settings: player, nickname, proxies, skin");
    connect(configure_butt, &QPushButton::clicked, this, &Tqzmp3_form::ConfigureClick);
    help_butt = new QPushButton("Help", bar);
    help_butt->setToolTip("Tips for using " + Res::ApplicationTitle);
    connect(help_butt, &QPushButton::clicked, this, &Tqzmp3_form::HelpRequested);
    row->addWidget(refresh_butt);
    row->addWidget(favorites_butt);
    layout->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(configure_butt);
    row2->addWidget(help_butt);
    layout->addLayout(row2);
    notify_butt = new QPushButton("Song Alerts...", bar);
    notify_butt->setToolTip("Be told when a song or artist you like starts playing");
    connect(notify_butt, &QPushButton::clicked, this, &Tqzmp3_form::OpenNotification);
    layout->addWidget(notify_butt);

    auto* genreButtons = new QHBoxLayout;
    auto* add = new QToolButton(bar);
    add->setText("+");
    add->setToolTip("Add a genre to the list");
    connect(add, &QToolButton::clicked, this, &Tqzmp3_form::AddGenre);
    auto* del = new QToolButton(bar);
    del->setText("-");
    del->setToolTip("Delete the selected genre from the list");
    connect(del, &QToolButton::clicked, this, [this] {
        FBrowser->DeleteGenre(genre_list->currentRow());
        // The list is filled again so it shows the browser's genres after the delete.
        FillGenreList();
    });
    auto* chat = new QToolButton(bar);
    chat->setText("#");
    chat->setToolTip("Join the chat channel for the currently selected genre");
    connect(chat, &QToolButton::clicked, this, [this] {
        // Uses the browser's genre index, while the genre menu uses the list's current row.
        if (FBrowser->OnJoinChannel)
            FBrowser->OnJoinChannel(
                TGenreList::ChatChannelFor(FBrowser->Genres.Name(FBrowser->GenreIndex())));
    });
    genreButtons->addWidget(add);
    genreButtons->addWidget(del);
    genreButtons->addWidget(chat);
    layout->addLayout(genreButtons);

    for (int i = 0; i < 4; ++i) { // "lb5" is not shown
        // Only the first four entries of lb become buttons.
        const TButtonLinks& link = FSettings->lb[size_t(i)];
        auto* b = new QToolButton(bar);
        b->setText(link.Text);
        b->setToolTip(link.Hint + "\r\n" + link.Url);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true); // a link on the panel, in the skin's highlight colour
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, b] { LinkClick(b->toolTip()); });
        FLinkButtons << b;
        layout->addWidget(b);
    }
    auto* maker = FMakerButton = new QToolButton(bar);
    maker->setText("Powered by Sonavire");
    maker->setToolTip(FSettings->velmora.Hint + "\r\n" + FSettings->velmora.Url);
    maker->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    maker->setAutoRaise(true);
    connect(maker, &QToolButton::clicked, this, [this, maker] { LinkClick(maker->toolTip()); });
    layout->addWidget(maker);
}

void Tqzmp3_form::BuildActions() {
    // Actions with a key sequence are added to the window, so their shortcuts work without any
    // menu open. Every action starts disabled until UpdateActions enables it.
    const auto make = [this](const QString& caption, const QString& hint, const QKeySequence& key) {
        auto* a = new QAction(caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
        }
        a->setEnabled(false);
        return a;
    };
    launch_act = make("&Launch", "Connect to the selected server", {});
    launch_act->setIconText("Launch");
    addfav_act = make("&Add to Favorites", "Add the selected servers to your favorites",
                      QKeySequence("Ctrl+A"));
    removefav_act = make("Remove &from Favorites",
                         "Remove the selected servers from your favorites", QKeySequence("Ctrl+D"));
    refreshsel_act = make("&Refresh Selected", "Refresh the information for the selected servers",
                          QKeySequence("Ctrl+R"));
    copy_act = make("&Copy to Clipboard", "Copy the selected servers to the clipboard",
                    QKeySequence("Ctrl+C"));
    find_act = make("&Find", "Find text in a server name", QKeySequence("Ctrl+F"));
    buycd_act =
        make("Buy this CD Now!", "Buy the CD containing the current track on this server", {});
    joinchat_act =
        make("&Join Chat Channel", "Join the chat channel for the currently selected server", {});
    joinforums_act = make("Join &Forums", "Join the forum", {});
    // Short captions for the button strip; the menu shows the full ones.
    addfav_act->setIconText("+Fav");
    removefav_act->setIconText("-Fav");
    refreshsel_act->setIconText("Update");
    copy_act->setIconText("Copy");
    find_act->setIconText("Find");
    joinchat_act->setIconText("Chat");
    // Join Forums is never disabled by UpdateActions and does nothing without a selected station.
    joinforums_act->setEnabled(true);

    // The rows are sorted, so a launch with several rows selected gets them top to bottom.
    connect(launch_act, &QAction::triggered, this, [this] { FBrowser->Launch(SelectedRows()); });
    connect(addfav_act, &QAction::triggered, this, [this] {
        FBrowser->AddToFavorites(SelectedRows());
        UpdateActions();
        server_list->viewport()->update();
    });
    connect(removefav_act, &QAction::triggered, this, [this] {
        FBrowser->RemoveFromFavorites(SelectedRows());
        UpdateActions();
        server_list->viewport()->update();
    });
    connect(refreshsel_act, &QAction::triggered, this,
            [this] { FBrowser->RefreshSelected(SelectedRows()); });
    connect(copy_act, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(FBrowser->CopyText(SelectedRows())); });
    connect(find_act, &QAction::triggered, this, &Tqzmp3_form::Find);
    connect(joinforums_act, &QAction::triggered, this, [this] {
        const TSCServer* s = SelectedStation();
        // With web panes the forums pane opens the board; otherwise the desktop browser gets the
        // forums page address followed by the station query.
        if (s && FWebPanes)
            FWebPanes->JoinForums(StationWebAddress(*s));
        else if (s)
            OpenURL(FWebNavigation->PageAddress(TWebTab::Forums) +
                    StationQuery(StationWebAddress(*s)));
    });
    connect(buycd_act, &QAction::triggered, this, [this] {
        if (const TSCServer* s = SelectedStation())
            OpenRedirect(*FSettings, BuyCDAddress(FSettings->buycd.Url, s->SongTitle), AreaBuyCD);
    });
    connect(joinchat_act, &QAction::triggered, this, [this] {
        if (const TSCServer* s = SelectedStation())
            FBrowser->OnJoinStationChat(s->Info());
    });
    autorefresh_act = new QAction("Auto-Refresh", this);
    autorefresh_act->setCheckable(true);
    autorefresh_act->setChecked(FSettings->AutoRefresh());
    connect(autorefresh_act, &QAction::toggled, this,
            [this](bool on) { FBrowser->SetAutoRefresh(on); });
}

void Tqzmp3_form::WireBrowser() {
    TStationBrowser& b = *FBrowser;
    b.OnProgress = [this](int percent, const QString& text) {
        // A negative percent means the length is unknown: range 0 to 0 turns the gauge into a busy
        // bar.
        if (percent < 0) {
            gauge->setRange(0, 0);
        } else {
            gauge->setRange(0, 100);
            gauge->setValue(percent);
        }
        ShowStatus(text);
    };
    b.OnListFailure = [this](const QString& failure) {
        // An empty failure text hides the Retry button again.
        retry_butt->setVisible(!failure.isEmpty());
    };
    b.OnListenerSummary = [this](const QString& summary) { listeners_text->setText(summary); };
    b.OnRefreshButtonState = [this](bool down) { refresh_butt->setChecked(down); };
    b.OnFavoritesButtonState = [this](bool down) {
        // Blocked so setting the state here does not call FavoritesButton back through toggled.
        const QSignalBlocker block(favorites_butt);
        favorites_butt->setChecked(down);
    };
    b.OnMessage = [this](const QString& text) { Message(text); };
    b.OnListComplete = [this] {
        const QList<int> rows = SelectedRows();
        if (!rows.isEmpty()) {
            // After a list update the first selected row is scrolled into view, and the actions
            // and home page link follow it.
            server_list->scrollTo(FBrowser->Model.index(rows.first(), 0));
            SelectionChanged();
        }
    };
    // Until the chat module takes these over (it does at start-up), joins are only traced.
    b.OnJoinChannel = [](const QString& channel) { Trace("join " + channel); };
    b.OnJoinStationChat = [](const TStationInfo& s) { Trace("join " + StationChannelName(s)); };
    b.OnLaunch = [this](const TStationInfo& station) {
        // Every way a station starts comes here: one that is not a network address is said
        // and never reaches a player (nor the recent stations an external player keeps).
        if (const QString problem = StationAddressProblem(station); !problem.isEmpty()) {
            // The address shown is cut at 200 characters, and the stream URL is preferred to the
            // address when it is set.
            ShowStatus(
                "Not played: " +
                (station.StreamURL.isEmpty() ? station.Address : station.StreamURL).left(200) +
                " is " + problem);
            return;
        }
        if (!FPlayer) {
            // The window's own player is made on the first launch with no attached player and kept
            // for later launches.
            if (!FOwnPlayer)
                FOwnPlayer = std::make_unique<Tplayer_form>(FSettings);
            FPlayer = FOwnPlayer.get();
            AttachPlayer(FPlayer);
        }
        FPlayer->LaunchServer(station);
        status_text->setText(PlayingPrefix + station.Name);
    };
    // A list emptied or replaced has no selection: the actions and the home page link follow.
    connect(&b.Model, &QAbstractItemModel::modelReset, this, [this] {
        // Clears the home page link and disables the actions, since a reset list has no selection.
        SelectionChanged();
        SpanPlaceholder();
    });
    // Rows arriving or going change what the actions can do (Find needs stations only).
    connect(&b.Model, &QAbstractItemModel::rowsInserted, this, [this] {
        UpdateActions();
        SpanPlaceholder();
    });
    // Removed rows can only take actions away, so the placeholder span is left as it is.
    connect(&b.Model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
}

void Tqzmp3_form::SpanPlaceholder() {
    // A lone placeholder row (a hint or a failure) is a sentence: it gets the whole row.
    const TStationListModel& model = FBrowser->Model;
    // A lone row without a station is a hint or failure line. It gets a span over every column;
    // the span is set once, and cleared as soon as the list is not like that.
    const bool lone = model.rowCount() == 1 && !model.Station(0);
    if (lone && server_list->columnSpan(0, 0) == 1)
        server_list->setSpan(0, 0, 1, model.columnCount());
    else if (!lone && server_list->columnSpan(0, 0) > 1)
        server_list->clearSpans();
}

void Tqzmp3_form::FillGenreList() {
    // Blocked so refilling does not send currentRowChanged to HighlightGenre for each row.
    const QSignalBlocker block(genre_list);
    genre_list->clear();
    for (const QString& name : FBrowser->Genres.Names())
        genre_list->addItem(name.toUpper());
    genre_list->setCurrentRow(FBrowser->GenreIndex());
}

QList<int> Tqzmp3_form::SelectedRows() const {
    QList<int> rows;
    // Empty before the table or its selection model exists.
    if (!server_list || !server_list->selectionModel())
        return rows;
    for (const QModelIndex& i : server_list->selectionModel()->selectedRows())
        rows << i.row();
    // Sorted ascending, whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

TSCServer* Tqzmp3_form::SelectedStation() const {
    const QList<int> rows = SelectedRows();
    // The first selected row in list order. The result is null when nothing is selected, or when
    // that row holds no station, such as a placeholder.
    return rows.isEmpty() ? nullptr : FBrowser->Model.Station(rows.first());
}

void Tqzmp3_form::SelectRow(int row) {
    // Replaces the selection with the whole row and makes it current.
    server_list->selectionModel()->select(FBrowser->Model.index(row, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    server_list->setCurrentIndex(FBrowser->Model.index(row, 0));
}

void Tqzmp3_form::UpdateActions() {
    // The browser decides from the selected rows what each action can do.
    const TActionState a = FBrowser->UpdateActions(SelectedRows());
    launch_act->setEnabled(a.Launch);
    addfav_act->setEnabled(a.Add);
    removefav_act->setEnabled(a.Remove);
    refreshsel_act->setEnabled(a.RefreshSelected);
    copy_act->setEnabled(a.Copy);
    find_act->setEnabled(a.Find);
    buycd_act->setEnabled(a.BuyCD);
    joinchat_act->setEnabled(a.JoinChat);
}

void Tqzmp3_form::SelectionChanged() {
    UpdateActions();
    TSCServer* s = SelectedStation();
    if (!s) {
        homepage_label->clear();
        homepage_label->setToolTip({});
        return;
    }
    // The address is escaped before it goes into the link text; the tooltip holds the raw address
    // for LinkClick.
    homepage_label->setText(QString("<a href=\"#\">%1</a>").arg(s->HomeURL.toHtmlEscaped()));
    homepage_label->setToolTip("Server Home Page\r\n" + s->HomeURL);
    // Selecting a station tells the web panes, which may show that station.
    if (FWebPanes)
        FWebPanes->StationSelected(StationWebAddress(*s));
    if (FInfo) {
        s->BuildInfoRows(); // what the station shows now, queried or not
        FInfo->ShowRules(s->Rules);
    }
}

void Tqzmp3_form::LinkClick(const QString& hint) {
    const qsizetype lf = hint.indexOf('\n');
    if (lf < 0)
        return;
    const QString url = hint.mid(lf + 1).trimmed();
    if (url.isEmpty())
        return;
    // Addresses starting with 's' or 'w' are station links for the browser; all others are opened
    // through the redirect with the link button area.
    if (url.startsWith('s') || url.startsWith('w'))
        FBrowser->ConnectStationLink(url);
    else
        OpenRedirect(*FSettings, url, AreaLinkButton);
}

void Tqzmp3_form::HeaderClicked(int section) {
    TStationListModel& model = FBrowser->Model;
    // Clicking the sorted column while ascending sorts it descending; any other click sorts
    // ascending. Clicking column 2 three times gives ascending, descending, then ascending.
    const Qt::SortOrder order =
        model.SortColumn() == section && model.SortOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    model.sort(section, order);
    server_list->horizontalHeader()->setSortIndicator(section, order);
    // The new sort is saved at once, together with the column widths.
    SaveViewState();
    // Message 3026: after the sort, bring the selected row to the top.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QList<int> rows = SelectedRows();
            if (!rows.isEmpty())
                server_list->scrollTo(FBrowser->Model.index(rows.first(), 0),
                                      QAbstractItemView::PositionAtTop);
        },
        Qt::QueuedConnection);
}

void Tqzmp3_form::ShowGenreMenu(const QPoint& at) {
    // A right click on an entry makes it current first, so the menu acts on it. A click on empty
    // space acts on the entry already current.
    if (QListWidgetItem* item = genre_list->itemAt(at))
        genre_list->setCurrentItem(item);
    QMenu menu(this);
    QAction* refresh = menu.addAction("&Refresh Genre");
    menu.setDefaultAction(refresh);
    QAction* join = menu.addAction("&Join chat channel");
    QAction* add = menu.addAction("&Add Genre");
    // These keys show in the menu only; they are not shortcuts of the window.
    add->setShortcut(Qt::Key_Insert);
    QAction* del = menu.addAction("&Delete Genre");
    del->setShortcut(Qt::Key_Delete);
    QAction* reset = menu.addAction("Reset to &defaults");
    menu.addAction(autorefresh_act);
    // Runs modally and returns null when the menu is dismissed, so no branch is taken.
    QAction* chosen = menu.exec(genre_list->mapToGlobal(at));
    if (chosen == refresh) {
        // A refresh from the menu passes true.
        FBrowser->SelectGenre(genre_list->currentRow(), true);
    } else if (chosen == join) {
        if (FBrowser->OnJoinChannel)
            FBrowser->OnJoinChannel(
                TGenreList::ChatChannelFor(FBrowser->Genres.Name(genre_list->currentRow())));
    } else if (chosen == add) {
        AddGenre();
    } else if (chosen == del) {
        FBrowser->DeleteGenre(genre_list->currentRow());
        FillGenreList();
    } else if (chosen == reset) {
        // Only Yes resets. No and Cancel still refill the list and select entry 0.
        if (QMessageBox::question(
                this, Res::ApplicationTitle,
                "This will reset the genre list to the default, removing any custom "
                "genres you have added. Are you sure you want to continue?",
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes)
            FBrowser->ResetGenres();
        FillGenreList();
        genre_list->setCurrentRow(0); // in every case entry 0 is selected afterwards
    }
}

void Tqzmp3_form::ShowStationMenu(const QPoint& at) {
    // The actions are brought up to date first, so the menu matches the current selection.
    UpdateActions();
    QMenu menu(this);
    menu.addAction(launch_act);
    menu.setDefaultAction(launch_act);
    menu.addAction(buycd_act);
    menu.addAction(joinchat_act);
    menu.addAction(joinforums_act);
    menu.addSeparator();
    for (QAction* a : {addfav_act, removefav_act, refreshsel_act, copy_act, find_act})
        menu.addAction(a);
    menu.addSeparator();
    // Import and export are offered in every case, with or without a selection.
    menu.addAction("&Import Favorites...", this, &Tqzmp3_form::ImportFavoritesClick);
    menu.addAction("E&xport Favorites...", this, &Tqzmp3_form::ExportFavoritesClick);
    menu.exec(server_list->viewport()->mapToGlobal(at));
}

void Tqzmp3_form::ImportFavoritesClick() {
    const QString file =
        QFileDialog::getOpenFileName(this, "Import Favorites", QDir::homePath(),
                                     "Playlists (*.pls *.m3u *.m3u8 *.xspf *.json);;All Files (*)");
    // A cancelled dialog returns an empty name, and nothing is imported.
    if (!file.isEmpty())
        ImportFavoritesFrom(file);
}

void Tqzmp3_form::ImportFavoritesFrom(const QString& file) {
    // Whatever text the browser returns about the import is shown to the user.
    Message(FBrowser->ImportFavorites(file));
    server_list->viewport()->update();
    UpdateActions();
}

void Tqzmp3_form::ExportFavoritesClick() {
    QString filter;
    QString file = QFileDialog::getSaveFileName(
        this, "Export Favorites", QDir::homePath() + "/sonavire-favorites.pls",
        "PLS playlist (*.pls);;M3U playlist (*.m3u);;XSPF playlist (*.xspf)", &filter);
    if (file.isEmpty())
        return;
    // The format follows the chosen filter's text; anything but M3U or XSPF writes PLS.
    const TPlaylistFormat format = filter.startsWith("M3U")    ? TPlaylistFormat::M3u
                                   : filter.startsWith("XSPF") ? TPlaylistFormat::Xspf
                                                               : TPlaylistFormat::Pls;
    const QString error = FBrowser->ExportFavorites(file, format);
    // The count shown is the number of favourite keys after the write.
    Message(error.isEmpty() ? QString("%1 favourites written to %2")
                                  .arg(FBrowser->Favorites.Keys().size())
                                  .arg(file)
                            : error);
}

void Tqzmp3_form::dragEnterEvent(QDragEnterEvent* event) {
    // Anything with URLs or text is accepted; what it holds is checked only on drop.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void Tqzmp3_form::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    // Only the first URL is used, or, for plain text, its first line with spaces trimmed.
    const QString dropped = data->hasUrls() && !data->urls().isEmpty()
                                ? data->urls().first().toString()
                                : data->text().trimmed().section('\n', 0, 0).trimmed();
    event->acceptProposedAction();
    PlayDropped(dropped);
}

void Tqzmp3_form::PlayDropped(const QString& dropped) {
    // A playlist file plays its first stream; a stream address plays as it is. Local files
    // and other schemes inside a playlist are never played.
    QString address = dropped;
    const QUrl url(dropped);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        // A file that cannot be opened, or is larger than MaxPlaylistBytes, is refused before
        // anything is read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPlaylistBytes) {
            Message("The file " + url.toLocalFile() +
                    " cannot be played: it is not a readable playlist of 4 MiB or less.");
            return;
        }
        // Reads at most one byte past the limit.
        const QByteArray bytes = file.read(MaxPlaylistBytes + 1);
        // The format is chosen from the file name and the bytes; with none, the read is made to
        // fail with "not a playlist".
        const std::optional<TPlaylistFormat> format = PlaylistFormatOf(file.fileName(), bytes);
        const TPlaylistRead read =
            format ? ReadPlaylist(bytes, *format) : TPlaylistRead{{}, {"not a playlist"}, false};
        if (read.Entries.empty()) {
            Message("Nothing in " + url.toLocalFile() +
                    " can be played: " + read.Problems.mid(0, 5).join("; "));
            return;
        }
        // Only the playlist's first entry is played.
        address = read.Entries.front().Url;
    } else if (const QString problem = StreamAddressProblem(dropped); !problem.isEmpty()) {
        // An address that is not a local file must pass the stream address check; the part of it
        // shown is cut at 200 characters.
        Message("\"" + dropped.left(200) + "\" cannot be played: " + problem + ".");
        return;
    }
    // The station is built from its favourite key and named after its address. It then goes
    // through OnLaunch, which checks the address once more.
    TStationInfo station = TFavorites::StationFor(FavoriteKeyFor(address));
    station.Name = station.Address;
    FBrowser->OnLaunch(station);
}

void Tqzmp3_form::Find() {
    if (!FFind) {
        // The dialog is made once, and its Find Next handler is set at that time.
        FFind = new TFindDialog(this);
        FFind->OnFindNext = [this](const QString& text, bool down) {
            server_list->clearSelection();
            // Each search starts from FFindPosition in the given direction. When nothing more is
            // found, the user is told and the dialog closes.
            const int row = TStationBrowser::FindNext(FBrowser->Model, FFindPosition, text, down);
            if (row < 0) {
                Message("No more found");
                FFind->close();
                return;
            }
            SelectRow(row);
            // The found row is selected alone and scrolled into view.
            server_list->scrollTo(FBrowser->Model.index(row, 0), QAbstractItemView::EnsureVisible);
        };
    }
    FFindPosition = TStationBrowser::FindFromStart; // a fresh search includes the first row
    FFind->Open();
}

void Tqzmp3_form::ManualConnect() {
    Tmanualconnect_form local(this);
    // An attached dialog is used when there is one, else the one made on the stack here.
    Tmanualconnect_form& dialog = FManualConnect ? *FManualConnect : local;
    if (dialog.exec() == QDialog::Accepted)
        FBrowser->ConnectStationLink(dialog.StationLink());
}

void Tqzmp3_form::AddGenre() {
    Taddgenre_form local(this);
    Taddgenre_form& dialog = FAddGenre ? *FAddGenre : local;
    // Empty genre text is ignored even when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted && !dialog.genre->text().isEmpty()) {
        FBrowser->AddGenre(dialog.genre->text());
        FillGenreList();
    }
}

void Tqzmp3_form::Message(const QString& text) {
    // Every message goes through the prompt given in the options, as information with an OK
    // button.
    FOptions.Prompt(text, Res::ApplicationTitle, TPromptKind::Information, TPromptButtons::Ok);
}

void Tqzmp3_form::SetupColumns() {
    TStationListModel& model = FBrowser->Model;
    QHeaderView* header = server_list->horizontalHeader();
    const bool advanced = FSettings->Values.interfacestyle != 0;
    // Columns are found by their kind, so their captions follow the model's column order.
    const int ping = model.PositionOfKind(TColumnKind::Ping),
              bitrate = model.PositionOfKind(TColumnKind::Bitrate),
              uptime = model.PositionOfKind(TColumnKind::Uptime),
              avg = model.PositionOfKind(TColumnKind::AvgTime);
    // Uptime fills the rest in the Advanced style; in the Basic style it is hidden (width 0).
    header->setStretchLastSection(advanced);
    if (advanced) {
        model.SetCaption(ping, "Ping");
        model.SetCaption(bitrate, "Bit Rate");
        // An uptime column hidden by the Basic style gets back 60 pixels; a width the user set is
        // kept.
        if (header->sectionSize(uptime) == 0)
            header->resizeSection(uptime, 60);
        model.SetCaption(uptime, "Uptime");
        model.SetCaption(avg, "Avg Time");
    } else {
        model.SetCaption(ping, "Speed");
        model.SetCaption(bitrate, "Quality");
        // Width 0 hides the two columns; the header's minimum of 0 allows this.
        header->resizeSection(uptime, 0);
        header->resizeSection(avg, 0);
        model.SetCaption(uptime, "");
        model.SetCaption(avg, "");
    }
    // The delegate paints according to the style and to the current connection capacity.
    FDelegate->Advanced = advanced;
    FDelegate->ConnectionCapacity = FSettings->ConnectionCapacity();
    server_list->viewport()->update();
}

void Tqzmp3_form::SaveViewState() {
    QStringList sizes;
    // Widths are joined with commas, for example "325,60,70,60,75,60".
    for (int i = 0; i < FBrowser->Model.columnCount(); ++i)
        sizes << QString::number(server_list->horizontalHeader()->sectionSize(i));
    // The batch groups the three writes to the registry.
    TRegistry::Batch batch(FApp.Registry());
    FApp.Registry().WriteString(RegKeys::Columns, "Sizes", sizes.join(','));
    FApp.Registry().WriteString(RegKeys::Sort, "Ascending",
                                FBrowser->Model.SortOrder() == Qt::AscendingOrder ? "1" : "0");
    FApp.Registry().WriteString(RegKeys::Sort, "SortCol",
                                QString::number(FBrowser->Model.SortColumn()));
}

void Tqzmp3_form::RestoreViewState() {
    const QStringList sizes =
        FApp.Registry().ReadString(RegKeys::Columns, "Sizes").value_or(QString()).split(',');
    // A missing, non-numeric, negative or 5000-or-more width falls back to that column's default,
    // so an empty store gives the default widths.
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const int w = sizes.value(i).toInt(&ok);
        server_list->horizontalHeader()->resizeSection(
            i, ok && w >= 0 && w < 5000 ? w : DefaultWidths[i]);
    }
    bool ok = false;
    int column = FApp.Registry().ReadString(RegKeys::Sort, "SortCol").value_or("0").toInt(&ok);
    // Only columns 1 to 5 are kept.
    if (!ok || column <= 0 || column > 5)
        column = 1; // the name column, or none remembered: sort by speed
    // The order is ascending unless "0" is stored.
    const bool ascending =
        FApp.Registry().ReadString(RegKeys::Sort, "Ascending").value_or("1") != "0";
    FBrowser->Model.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    server_list->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder
                                                                        : Qt::DescendingOrder);
}

void Tqzmp3_form::MaximizeButtonClick() {
    // Toggles between the screen's free area and the geometry kept before maximising; without a
    // screen the geometry stays, but the flag still flips.
    if (FMaximized) {
        setGeometry(FRestoreBounds);
    } else {
        FRestoreBounds = geometry();
        if (const QScreen* s = screen())
            setGeometry(s->availableGeometry());
    }
    FMaximized = !FMaximized;
}

void Tqzmp3_form::ShowStatus(const QString& text) {
    status_text->setText(text);
    // The tooltip shows the full text when the label cuts it short.
    status_text->setToolTip(text);
}

void Tqzmp3_form::BringToFront() {
    // Only the minimised bit is cleared, so a maximised state stays.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Tqzmp3_form::HandleMacro(const QString& line) {
    Trace("Using DDE Macro" + line);
    // Only launch macros are run; any other line is only traced.
    if (IsLaunchMacro(line))
        SetPendingCommand(line);
}

void Tqzmp3_form::SetPendingCommand(const QString& link) {
    FPendingCommand = link; // one slot: a newer link replaces one not run yet
    // Queued, so the link runs from the event loop after the caller has returned.
    QMetaObject::invokeMethod(this, &Tqzmp3_form::RunPendingCommand, Qt::QueuedConnection);
}

Tplayer_form* Tqzmp3_form::Player() const {
    return FPlayer;
}

QString Tqzmp3_form::StationInfoQuery() const {
    return FWebNavigation->StationInfoQuery;
}

bool Tqzmp3_form::InterceptRightClick() const {
    return FCommands->InterceptRightClick();
}

void Tqzmp3_form::RunPendingCommand() {
    // Runs the newest link stored; links it replaced are never run.
    FCommands->RunLaunchCommand(FPendingCommand);
}

void Tqzmp3_form::ConsoleCommand(const QStringList& words) {
    FCommands->ConsoleCommand(words);
}

void Tqzmp3_form::WireBanner() {
    FBanner = std::make_unique<TBannerRotation>(*FSettings);
    // The rotation asks whether the window is visible and not minimised before it shows banners.
    FBanner->WindowShown = [this] { return isVisible() && !isMinimized(); };
    FBanner->SelectedGenre = [this] { return FBrowser->CurrentGenre(); };
    FBanner->OnBanner = [this](const TBannerPicture& picture) { banner_area->ShowBanner(picture); };
    FBanner->OnHide = [this] { banner_area->HideBanner(); };
    banner_area->OnClick = [this] {
        const TBannerClick click = FBanner->Click();
        // A banner with a station link connects to that station; otherwise its address is opened
        // through the redirect with the banner area.
        if (!click.StationLink.isEmpty())
            FBrowser->ConnectStationLink(click.StationLink);
        else
            OpenRedirect(*FSettings, click.Address, AreaBanner);
    };
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Any state other than active counts as deactivation.
                if (state == Qt::ApplicationActive)
                    FBanner->ApplicationActivated();
                else
                    FBanner->ApplicationDeactivated();
            });
}

void Tqzmp3_form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Everything below runs only on the first show.
    if (FShownOnce)
        return;
    FShownOnce = true;
    ResourceWarning(TPlatformResourceProbe(), FOptions.Prompt);
    if (FNews)
        FNews->Request();
    if (FBanner)
        FBanner->FirstShow();
    if (FBrowser) {
        // The columns and the tray icon are set up only when the browser exists.
        SetupColumns();
        UpdateTrayIcon();
    }
}

void Tqzmp3_form::UpdateTrayIcon() {
    // The icon exists whenever the setting asks for it; a desktop without a tray simply does
    // not show it.
    if (!FSettings->Values.use_taskbar) {
        // Turning the setting off deletes the icon; turning it on again makes a new one.
        delete FTray;
        FTray = nullptr;
        return;
    }
    if (FTray)
        return;
    // Without an application icon, the style's media volume icon is used.
    const QIcon icon = QApplication::windowIcon().isNull()
                           ? style()->standardIcon(QStyle::SP_MediaVolume)
                           : QApplication::windowIcon();
    FTray = new QSystemTrayIcon(icon, this);
    FTray->setToolTip("Sonavire");
    connect(FTray, &QSystemTrayIcon::activated, this, [this] {
        // An icon click does nothing while the player bar stands on the screen edge.
        if (!FPlayer || !FPlayer->OnScreenEdge())
            BringToFront(); // with the bar on the edge the main window stays hidden
    });
    FTray->show();
}

void Tqzmp3_form::ConfigureClick() {
    // The dialog is made once and kept, so its callbacks are set only the first time.
    if (!FConfig) {
        FConfig = new Tconfig_form(*FSettings, FOptions.Prompt, this);
        FConfig->SkinNames = [this] { return FApp.Skin().Names(); };
        FConfig->CurrentSkin = [this] {
            return FApp.Skin().Skin() ? FApp.Skin().Skin()->Name : QString();
        };
        FConfig->OnSkinChosen = [this](const QString& name, QString& error) {
            error = FApp.Skin().Load(name);
            return error.isEmpty();
        };
        // The tray icon and the columns follow the dialog at once; Cancel brings them back.
        FConfig->OnPreview = [this](const TDialogValues& shown) {
            // The preview writes the shown values straight into the settings and updates the tray
            // icon, banners and columns to match.
            FSettings->Values.use_taskbar = shown.use_taskbar;
            FSettings->Values.interfacestyle = shown.interfacestyle;
            FSettings->Values.disablebanners = shown.disablebanners;
            if (shown.disablebanners && banner_area)
                banner_area->HideBanner();
            UpdateTrayIcon();
            if (FBrowser)
                SetupColumns();
        };
        FConfig->OnApplied = [this] {
            if (FBrowser) {
                // Applied settings reach the browser before the columns are set up again.
                FBrowser->ApplySettings(); // proxies and ping mode for the next request
                SetupColumns();
            }
            UpdateTrayIcon();
            if (FFrame) // the dialog may be opened from the updater before the window is made
                FFrame->SetEnabled(!FSettings->Values.systemframe);
        };
    }
    FConfig->exec();
}

void Tqzmp3_form::ApplySkin(bool all) {
    const TColours& c = FSettings->Colours;
    QPalette pal = palette();
    // The window takes its background and text from the primary colours; button text is always
    // black.
    pal.setColor(QPalette::Window, WinColour(c.primarycolor));
    pal.setColor(QPalette::WindowText, WinColour(c.primaryfontcolor));
    pal.setColor(QPalette::ButtonText, Qt::black);
    // Disabled buttons must look disabled, and still be readable on the button face.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6B, 0x6B, 0x6B));
    pal.setColor(QPalette::Link, WinColour(c.highlightcolor)); // the station's home page
    setPalette(pal);
    QPalette maker = FMakerButton->palette();
    maker.setColor(QPalette::ButtonText, WinColour(c.primaryfontcolor));
    FMakerButton->setPalette(maker);
    QPalette gaugePalette = gauge->palette();
    gaugePalette.setColor(QPalette::Highlight, WinColour(c.highlightcolor));
    gauge->setPalette(gaugePalette);
    QPalette genres = genre_list->palette();
    genres.setColor(QPalette::Base, WinColour(c.tertiarycolor));
    genres.setColor(QPalette::Text, WinColour(c.tertiaryfontcolor));
    genre_list->setPalette(genres);
    for (QToolButton* b : FLinkButtons) {
        QPalette link = b->palette();
        link.setColor(QPalette::ButtonText, WinColour(c.highlightcolor));
        link.setColor(QPalette::WindowText, WinColour(c.highlightcolor));
        b->setPalette(link);
    }
    FDelegate->AltLineColour = c.altlinecolor;
    FDelegate->AltLineFontColour = c.altlinefontcolor;
    FWhatsPlaying->SetColours(WinColour(c.primarycolor), WinColour(c.tertiarycolor),
                              WinColour(c.tertiaryfontcolor));

    const TCurrentSkin& skin = FApp.Skin();
    const QImage refresh = skin.Bitmap("refresh.bmp");
    // The refresh picture holds as many glyphs as RefreshGlyphCount finds in it.
    SetButtonGlyph(*refresh_butt, refresh, RefreshGlyphCount(refresh));
    SetButtonGlyph(*favorites_butt, skin.Bitmap("favorites.bmp"));
    SetButtonGlyph(*configure_butt, skin.Bitmap("configure.bmp"));
    SetButtonGlyph(*help_butt, skin.Bitmap("help.bmp"));
    SetButtonGlyph(*notify_butt, skin.Bitmap("btn_notify.bmp"));
    SetButtonGlyph(*FCompanyButton, skin.Bitmap("topleft.bmp"));
    SetButtonGlyph(*FMakerButton, skin.Bitmap("bottomleft.bmp"));
    SetButtonGlyph(*FMakerButton, skin.Bitmap("bl_base.bmp")); // loaded last, it wins
    const QImage tabStrip = skin.Bitmap("tabs.bmp");
    // The tab strip is cut into icons as wide as the strip is high.
    const QList<QIcon> tabIcons = StripIcons(tabStrip, tabStrip.height());
    // Icons are paired with the fixed pages in order, up to the shorter of the two lists; a page
    // no longer in the tabs is skipped.
    for (int i = 0; i < tabIcons.size() && i < FTabPages.size(); ++i)
        if (const int at = tabs->indexOf(FTabPages[i]); at >= 0)
            tabs->setTabIcon(at, tabIcons[i]);
    ApplySkinPictures(*this, skin);
    for (const auto& [button, picture] : FGlyphButtons)
        SetButtonGlyph(*button, skin.Bitmap(picture), picture == "btn_listen.bmp" ? 2 : 1);
    if (const TLoadedSkin* loaded = skin.Skin()) {
        // The skin's offsets move the left column's controls (right and down only: they
        // must stay inside the window).
        const TSkinTags& t = loaded->Tags;
        // Negative offsets count as 0: a leftDX of -5 leaves no left margin.
        FLeftBar->layout()->setContentsMargins(qMax(0, t.leftDX), qMax(0, t.leftDY), 0, 0);
    }
    FFrame->ApplySkin(skin);
    if (FWebPanes)
        FWebPanes->ApplySkin();
    server_list->viewport()->update();
    // Stops here at start-up, before the other windows need recolouring.
    if (!all)
        return;
    RecolourWindows(*FSettings);
    // Every other top-level window gets the skin's pictures too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this)
            ApplySkinPictures(*window, skin);
    if (FPlayer)
        FPlayer->ApplySkin(skin);
    if (FConfig)
        FConfig->ApplySkinColours();
    update();
}

void Tqzmp3_form::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // The frame is painted over the window's normal painting once it exists.
    if (FFrame) {
        QPainter painter(this);
        FFrame->Paint(painter);
    }
}

void Tqzmp3_form::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !FSettings)
        return;
    if (isMinimized()) {
        // Minimising adds the time since the last restore to VisibleTime, and a LastRestoreTick of
        // 0 marks the window as minimised. Restored at 10000 and minimised at 25000, the window
        // gains 15000. A restore then starts a new count.
        if (FSettings->LastRestoreTick != 0)
            FSettings->VisibleTime += TickCount() - FSettings->LastRestoreTick;
        FSettings->LastRestoreTick = 0;
        if (FTray && QSystemTrayIcon::isSystemTrayAvailable())
            QTimer::singleShot(0, this, &QWidget::hide); // only the tray icon stays
    } else if (FSettings->LastRestoreTick == 0) {
        FSettings->LastRestoreTick = TickCount();
    }
}

void Tqzmp3_form::closeEvent(QCloseEvent* event) {
    // A running refresh is aborted before the window state is saved.
    if (FBrowser && FBrowser->Refreshing())
        FBrowser->List.Abort();
    if (FNews)
        FNews->SendTimeReport();
    {
        TWindowPlacement p;
        p.Left = x();
        p.Top = y();
        p.Right = x() + width();
        p.Bottom = y() + height();
        p.Visible = isVisible();
        // Placement is written from the current position and size; the column view state is saved
        // only when the browser exists.
        WritePlacement(FApp.Registry(), RegKeys::MainForm, p);
        if (FBrowser)
            SaveViewState();
    }
    QMainWindow::closeEvent(event);
    // Closed is emitted after the base handler runs, in every case.
    emit Closed();
}
