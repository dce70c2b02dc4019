#pragma once
// The main window: genres in the left bar, the station list with its action strip, the tab
// area, the status line and the tray icon. It wires its controls to the station browser that
// the application object owns.

#include "browser/ui/webcontrol.h"
#include "core/trace.h"
#include "shell/startupchecks.h"

#include <QDBusConnection>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QTableView;
class TAppContext;
class TFindDialog;
class TInformUser;
class TSongNotification;
class TWhatsPlayingPane;
class Tmotd_form;
class Tinfo_form;
struct TSongAlert;
class TMainCommands;
class TSettingsStore;
class TStationBrowser;
class TSCServer;
class TStationDelegate;
class Taddgenre_form;
class TBannerArea;
class TBannerRotation;
class Tchat_form;
class Tmanualconnect_form;
class Tplayer_form;

class Tconfig_form;
class TMainMediaControls;
class TMprisService;
class TDesktopNotifier;
class TSkinnedFrame;
class TWebPanes;
class TWebTabNavigation;

class Tqzmp3_form : public QMainWindow, public ICommandListener {
    Q_OBJECT
public:
    struct TOptions {
        TPrompt Prompt;
        TDependencyProbe Dependencies;
        bool RegisterProtocol = true;
        // The web panes' browser controls; none: the program has no web panes.
        TWebControlFactory WebControls = {};
    };
    // The bus of the desktop's media controls and notifications, set before FormCreate
    // (empty: the session bus).
    std::optional<QDBusConnection> DesktopBus;

    Tqzmp3_form(TAppContext& app, TOptions options, QWidget* owner = nullptr);
    ~Tqzmp3_form() override;

    // The creation handler. Throws EProcessExit when the dependency check ends the process.
    void FormCreate();
    // Windows created after this one that it uses (any may be null).
    void Attach(Taddgenre_form* addGenre, Tmanualconnect_form* manualConnect, Tplayer_form* player);
    // The notification dialog: the song-notify button and the What's Playing prompt open it.
    void AttachNotification(TSongNotification* dialog);

    // Shows the window, also from the tray or minimised, and puts it on top, keeping its place.
    void BringToFront();
    void ConsoleCommand(const QStringList& words) override;

    // A macro line from a later start (standing in for the shell's DDE execute): a launch link
    // at its start becomes the pending command, run from the message loop (message 3024).
    void HandleMacro(const QString& line);
    void SetPendingCommand(const QString& link);
    void RunPendingCommand();
    QString StationInfoQuery() const;
    // Where the web tabs go (the station queries); the panes, when the program has them.
    TWebTabNavigation& WebNavigation() const { return *FWebNavigation; }
    TWebPanes* WebPanes() const { return FWebPanes.get(); }
    bool BrowserAvailable() const;
    bool InterceptRightClick() const;

    // The maximise button of the window's own frame: to the work area and back to exactly the
    // bounds before.
    void MaximizeButtonClick();
    bool Maximized() const { return FMaximized; }

    // Columns by interface style: 0 Basic, otherwise Advanced.
    void SetupColumns();
    // Favourites from and to playlist files (the file dialogs, then the summary).
    void ImportFavoritesClick();
    void ImportFavoritesFrom(const QString& file);
    void ExportFavoritesClick();
    // What was dropped on the window: a playlist file's first stream, or a stream address;
    // anything else is explained, never played.
    void PlayDropped(const QString& dropped);
    // The configure button: the Configuration dialog, shown modally.
    void ConfigureClick();
    // The dialog, made at its first use (null before).
    Tconfig_form* ConfigForm() const { return FConfig; }
    // Takes the current skin's colours and pictures; with `all`, the other windows too.
    void ApplySkin(bool all);
    // The tray icon exists while "Show Sonavire in System Tray" is on.
    void UpdateTrayIcon();
    QSystemTrayIcon* TrayIcon() const { return FTray; }
    // The desktop's media controls (null until the window is made).
    TMprisService* MediaControls() const { return FMpris.get(); }
    // The skin's frame (off: the desktop's frame).
    TSkinnedFrame* Frame() const { return FFrame; }
    QList<int> SelectedRows() const;
    // The station of the first selected row (null with none, or the placeholder row).
    TSCServer* SelectedStation() const;
    void SelectRow(int row);

    TSettingsStore* Settings() const { return FSettings; }
    const TPrompt& Prompt() const { return FOptions.Prompt; }
    Tplayer_form* Player() const;
    // Information boxes, through the window's prompt.
    void Message(const QString& text);
    // A sentence on the status line (its hint holds it whole: the panel is narrow).
    void ShowStatus(const QString& text);
    Tchat_form* ChatForm() const { return FChat.get(); }
    TStationBrowser* Browser() const { return FBrowser; }
    TFindDialog* FindDialog() const { return FFind; }
    TWhatsPlayingPane* WhatsPlaying() const { return FWhatsPlaying; }
    Tmotd_form* News() const { return FNews; }
    Tinfo_form* Info() const { return FInfo; }
    // The alert popups open now (each deletes itself when closed).
    QList<TInformUser*> AlertPopups() const;
    // At most this many alert popups are open at once; further hits wait for a free place.
    static constexpr int MaxAlertPopups = 5;

    // Controls, named as the window's own.
    QListWidget* genre_list = nullptr;
    QPushButton* refresh_butt = nullptr;
    QPushButton* favorites_butt = nullptr;
    QPushButton* configure_butt = nullptr;
    QPushButton* help_butt = nullptr;   // opens the tips window
    QPushButton* notify_butt = nullptr; // the song notification dialog
    QToolButton* retry_butt = nullptr;  // shown when the directory could not be read
    QTableView* server_list = nullptr;
    QProgressBar* gauge = nullptr;
    QLabel* status_text = nullptr;
    QLabel* listeners_text = nullptr;
    QLabel* homepage_label = nullptr;
    TBannerArea* banner_area = nullptr;
    QTabWidget* tabs = nullptr;
    QAction *launch_act = nullptr, *addfav_act = nullptr, *removefav_act = nullptr,
            *refreshsel_act = nullptr, *copy_act = nullptr, *find_act = nullptr,
            *buycd_act = nullptr, *joinchat_act = nullptr, *joinforums_act = nullptr,
            *autorefresh_act = nullptr;

signals:
    // The window was closed: the message loop ends.
    void Closed();
    // The help button was pressed.
    void HelpRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void BuildLeftBar(QWidget* bar);
    void BuildActions();
    void BuildWebTabs();
    void BuildPlainTabs();
    void WireNews();
    void FillGenreList();
    void WireBanner();
    void SpanPlaceholder();
    void WireBrowser();
    void UpdateActions();
    void SelectionChanged();
    void LinkClick(const QString& hint);
    void HeaderClicked(int section);
    void ShowGenreMenu(const QPoint& at);
    void ShowStationMenu(const QPoint& at);
    void Find();
    void ManualConnect();
    void AddGenre();
    void SaveViewState();
    void RestoreViewState();
    void AttachPlayer(Tplayer_form* player);
    void WireAlerts();
    void ShowAlert(const TSongAlert& alert);
    void OpenNotification();

    TAppContext& FApp;
    TSettingsStore* FSettings;           // the application object's
    TStationBrowser* FBrowser = nullptr; // the application object's, once created
    TOptions FOptions;
    std::unique_ptr<TMainCommands> FCommands;
    std::unique_ptr<TBannerRotation> FBanner;
    std::unique_ptr<TWebTabNavigation> FWebNavigation;
    std::unique_ptr<TWebPanes> FWebPanes; // with a browser control only
    std::unique_ptr<Tchat_form> FChat;
    TStationDelegate* FDelegate = nullptr; // child of the view
    QSystemTrayIcon* FTray = nullptr;
    Tconfig_form* FConfig = nullptr; // child of this, made on first use
    TSkinnedFrame* FFrame = nullptr; // child of this
    QWidget* FLeftBar = nullptr;
    QToolButton *FCompanyButton = nullptr, *FMakerButton = nullptr;
    QList<QPair<QToolButton*, QString>> FGlyphButtons; // buttons and their skin pictures
    QList<QWidget*> FTabPages;                         // the fixed pages of the tabs
    std::unique_ptr<TMainMediaControls> FMedia;
    std::unique_ptr<TMprisService> FMpris; // freed before the controls it uses
    TDesktopNotifier* FNotifier = nullptr; // child of this
    QSplitter* FSplitter = nullptr;
    QWidget* FPlayerBox = nullptr;
    TFindDialog* FFind = nullptr; // child of this, made on first use
    QPointer<Taddgenre_form> FAddGenre;
    QPointer<Tmanualconnect_form> FManualConnect;
    QPointer<Tplayer_form> FPlayer;
    QPointer<TSongNotification> FNotification;
    TWhatsPlayingPane* FWhatsPlaying = nullptr; // a page of the tabs
    Tmotd_form* FNews = nullptr;                // the news page of the tabs
    Tinfo_form* FInfo = nullptr;                // the station info page of the tabs
    QList<QPointer<TInformUser>> FPopups;
    std::unique_ptr<Tplayer_form> FOwnPlayer; // when none was attached
    QList<QToolButton*> FLinkButtons;
    int FFindPosition = -1;
    QString FPendingCommand;
    bool FShownOnce = false;
    bool FMaximized = false;
    QRect FRestoreBounds;
    bool FCreated = false;
};
