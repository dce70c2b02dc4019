/*
 * The player bar: a row of tool buttons, two character displays and a volume slider. It picks a
 * backend by the station's stream type, wires that backend's callbacks into the displays, and runs
 * a stream recorder on its own connection beside it. LaunchServer stops whatever plays, chooses
 * and starts the backend, then enables recording and the standby ring; StopPlayer undoes all of
 * that and brings a docked bar back. Backends are made when first needed and kept for reuse; the
 * stream player is dropped when the audio output factory changes. Off the main window, the bar can
 * sit on a screen edge or float, and the mouse drags it between these.
 */
#include "player_main.h"

#include "core/ui/skincolours.h"
#include "skins/currentskin.h"
#include "skins/ui/skinglyphs.h"

#include "core/buycd.h"
#include "core/error.h"
#include "core/trace.h"
#include "core/ui/urlopen.h"
#include "platform/paths.h"
#include "player/externalplayer.h"
#include "player/mediaplayerbackend.h"
#include "player/qtaudiooutput.h"
#include "player/streamplayer.h"
#include "settings/settingsstore.h"
#include "skins/colours.h"
#include "skins/ui/characterdisplay.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

// Type 1 goes to the built-in player, 2 and 3 to the media backend, and any other value, 0
// included, to the external player (see BackendFor).
Tplayer_form::TPlayerKind Tplayer_form::KindFor(int streamType) {
    switch (streamType) {
    case 1:
        return pkStream;
    case 2:
        return pkRealAudio;
    case 3:
        return pkWindowsMedia;
    default:
        return pkWinAmp;
    }
}

Tplayer_form::Tplayer_form(TSettingsStore* settings, QWidget* owner)
    : QWidget(owner), FSettings(settings), FDataDir(Paths::DataDir()) {
    setWindowTitle("Sonavire Player");
    // A click on the bar gives it the focus, and with it the check that keeps it reachable.
    setFocusPolicy(Qt::ClickFocus);
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->setSpacing(2);
    // Each button is appended to the strip as it is made, so the order of the calls below is the
    // left-to-right order of the bar.
    const auto button = [this, strip](const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        strip->addWidget(b);
        return b;
    };
    product_butt = button("Sonavire", "Sonavire official web site");
    play_butt = button("||", "Play / pause");
    play_butt->setCheckable(true);
    // It is enabled only when the backend reports that pausing is available (OnPauseAvailable);
    // LaunchServer disables it again for each new station.
    play_butt->setEnabled(false);
    stop_butt = button("[]", "Stop");
    title_display = new TCharacterDisplay(TitleDisplayLayout(), this);
    title_display->SetBitmap(LoadDefaultSkinBitmap("songtext.bmp"));
    title_display->setMinimumSize(278, title_display->sizeHint().height());
    // The stretch factor 1, with a minimum width of 278, gives the title display all the spare
    // width.
    strip->addWidget(title_display, 1);
    time_display = new TCharacterDisplay(TimeDisplayLayout(), this);
    time_display->SetBitmap(LoadDefaultSkinBitmap("digits.bmp"));
    time_display->setFixedSize(56, 23);
    strip->addWidget(time_display);
    volume_slider = new QSlider(Qt::Horizontal, this);
    volume_slider->setFixedWidth(73);
    volume_slider->setRange(0, 100);
    volume_slider->setValue(100);
    strip->addWidget(volume_slider);
    buycd_butt = button("Buy CD", "Buy the CD containing the current track on this server");
    buycd_butt->setEnabled(false);
    record_butt = button("Rec", "Record this station to your music folder");
    record_butt->setCheckable(true);
    // Recording is enabled only while a station plays: LaunchServer enables it and StopPlayer
    // disables it.
    record_butt->setEnabled(false);
    record_butt->setPopupMode(QToolButton::MenuButtonPopup);
    {
        auto* menu = new QMenu(record_butt);
        split_act = menu->addAction("Start a new file at each title");
        split_act->setCheckable(true);
        // The setting is stored as "1" or "0". Without settings the option starts off, and
        // toggling it is not remembered.
        split_act->setChecked(FSettings && FSettings->ReadSetting("recordsplit") == "1");
        connect(split_act, &QAction::toggled, this, [this](bool on) {
            if (FSettings)
                FSettings->RememberSetting("recordsplit", on ? "1" : "0");
        });
        alert_act = menu->addAction("Record a song I answer an alert for with Listen");
        alert_act->setCheckable(true);
        alert_act->setChecked(FSettings && FSettings->ReadSetting("recordalerts") == "1");
        connect(alert_act, &QAction::toggled, this, [this](bool on) {
            if (FSettings)
                FSettings->RememberSetting("recordalerts", on ? "1" : "0");
            // Toggling the option starts or stops the standby listening at once for a station that
            // is playing.
            StandBy();
        });
        record_butt->setMenu(menu);
    }
    connect(record_butt, &QToolButton::toggled, this, &Tplayer_form::RecordClick);
    FRecorder.OnBeforeGet = [this](THttpCli& http) {
        if (FSettings)
            FSettings->SetHttpProxy(http);
    };
    FRecorder.OnError = [this](const QString& message) {
        // The recorder has already stopped itself, so the button is unchecked without running
        // RecordClick.
        const QSignalBlocker block(record_butt);
        record_butt->setChecked(false);
        if (ShowError)
            ShowError(message); // the station plays on
    };
    dock_butt = button("^", "Dock this bar on the Desktop");
    dock_butt->setCheckable(true);

    connect(product_butt, &QToolButton::clicked, this, [this] {
        if (FSettings)
            OpenRedirect(*FSettings, FSettings->Const.website, AreaPlayerProduct);
    });
    connect(play_butt, &QToolButton::toggled, this, &Tplayer_form::PlayPauseClick);
    connect(stop_butt, &QToolButton::clicked, this, &Tplayer_form::StopPlayer);
    connect(volume_slider, &QSlider::valueChanged, this, [this](int v) {
        if (FBackend)
            FBackend->SetVolume(v / 100.0);
    });
    connect(buycd_butt, &QToolButton::clicked, this, [this] {
        if (!FSettings || FDisplay.Song().isEmpty())
            return;
        OpenRedirect(*FSettings, BuyCDAddress(FSettings->buycd.Url, FDisplay.Song()),
                     AreaPlayerBuyCD);
    });
    connect(dock_butt, &QToolButton::clicked, this, &Tplayer_form::DockButtonClick);
    FTimer.setInterval(500);
    connect(&FTimer, &QTimer::timeout, this, &Tplayer_form::Tick);
    if (FSettings)
        ApplyPrimaryColours(*this, *FSettings);
    // Until the owner replaces them, errors go only to the trace and every confirmation is
    // answered yes.
    ShowError = [](const QString& text) { Trace("player: " + text); };
    Confirm = [](const QString&) { return true; };
    FDisplay.SetStationLine("");
    FDisplay.SetSongLine("");
    Refresh();
}

Tplayer_form::~Tplayer_form() {
    FTimer.stop();
    if (FStream)
        FStream->Stop();
}

void Tplayer_form::ApplySkin(const TCurrentSkin& skin) {
    if (FSettings)
        ApplyPrimaryColours(*this, *FSettings);
    SetPictureButtonGlyph(*play_butt, skin.Bitmap("pbtn_pause.bmp"), 2);
    SetPictureButtonGlyph(*stop_butt, skin.Bitmap("pbtn_stop.bmp"));
    SetButtonGlyph(*buycd_butt, skin.Bitmap("pbtn_buynow.bmp"));
    SetPictureButtonGlyph(*dock_butt, skin.Bitmap("pbtn_dock.bmp"));
    // A skin without one of these bitmaps leaves that display's current picture in place.
    for (auto [display, name] :
         {std::pair{title_display, "songtext.bmp"}, std::pair{time_display, "digits.bmp"}}) {
        const QImage picture = skin.Bitmap(name);
        if (!picture.isNull())
            display->SetBitmap(picture);
    }
}

void Tplayer_form::SetDataDir(const QString& dir) {
    FDataDir = dir;
}

void Tplayer_form::SetAudioOutputFactory(std::function<std::unique_ptr<IAudioOutput>()> factory) {
    FOutputFactory = std::move(factory);
    // FBackend may point into the stream player being destroyed, so it is cleared first. The next
    // BackendFor(pkStream) then builds a new player from the new factory.
    if (FBackend == FStream.get())
        FBackend = nullptr;
    FStream.reset();
}

void Tplayer_form::Refresh() {
    title_display->SetText(FDisplay.Text());
    time_display->SetText(FTimeText);
    buycd_butt->setEnabled(FDisplay.BuyCDEnabled());
}

void Tplayer_form::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The meter is drawn only while playing, and only for backends that show a queue.
    if (!FActive || !FBackend || !FBackend->ShowsQueue())
        return;
    // The queue meter: 4 pixels a queued block, at most 60; red up to 4, green above 8.
    QPainter p(this);
    const int left = title_display->x();
    // For example, 3 blocks give 12 px in red, 6 give 24 px in yellow, and 10 give 40 px in green;
    // 15 or more reach the 60 px cap.
    const int length = qMin(60, FQueuedBlocks * 4);
    const QColor colour = FQueuedBlocks <= 4  ? QColor(255, 0, 0)
                          : FQueuedBlocks > 8 ? QColor(0, 255, 0)
                                              : QColor(255, 255, 0);
    p.fillRect(left, 0, length, 2, colour);
    // The rest of the 70 px strip is painted in the window colour, which erases a longer bar left
    // from before.
    p.fillRect(left + length, 0, 70 - length, 2, palette().color(QPalette::Window));
}

QString Tplayer_form::TimeText() const {
    return FTimeText;
}

void Tplayer_form::ShowTime(int seconds) {
    const QString text = FormatPlayerTime(seconds);
    // Backends report the time on every tick, so the bar redraws only when the text changes.
    if (text == FTimeText)
        return;
    FTimeText = text;
    Refresh();
}

void Tplayer_form::SetStation(const QString& text) {
    if (FDisplay.SetStationLine(text))
        Refresh();
}

void Tplayer_form::SetSong(const QString& text) {
    if (FDisplay.SetSongLine(text))
        Refresh();
}

void Tplayer_form::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Only a bar that is a window of its own (docked or floating) is moved back inside the virtual
    // desktop.
    if (isWindow())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(KeepReachable(frameGeometry(), screen->virtualGeometry()));
}

void Tplayer_form::Fail(const QString& message) {
    // Device errors (tagged "WOO: " and the like) are also kept in a log beside the data.
    if (message.startsWith("WO")) {
        QFile log(FDataDir + "/mmrerror.txt");
        if (log.open(QIODevice::Append))
            log.write(message.toUtf8() + "\r\n");
    }
    // The bar is stopped before the message is shown.
    StopPlayer();
    if (ShowError)
        ShowError(message);
}

IPlayerBackend* Tplayer_form::BackendFor(TPlayerKind kind) {
    switch (kind) {
    case pkStream:
        if (!FStream) {
            std::unique_ptr<IAudioOutput> output =
                FOutputFactory ? FOutputFactory() : std::make_unique<TQtAudioOutput>();
            FStream = std::make_unique<TStreamPlayer>(FSettings, std::move(output));
            Wire(*FStream);
        }
        return FStream.get();
    case pkRealAudio:
    case pkWindowsMedia:
        if (!FMedia) {
            FMedia = std::make_unique<TMediaPlayerBackend>();
            // The media and external backends are given the slider's volume when they are made;
            // the stream player is not.
            FMedia->SetVolume(volume_slider->value() / 100.0);
            Wire(*FMedia);
        }
        return FMedia.get();
    case pkWinAmp:
        break;
    }
    // Without settings no external player is made and null is returned, so LaunchServer stops
    // before anything starts.
    if (!FExternal && FSettings) {
        FExternal = std::make_unique<TExternalPlayer>(*FSettings, FDataDir);
        FExternal->SetVolume(volume_slider->value() / 100.0);
        FExternal->ConfirmBitrate = [this](const QString& m) {
            // Without a Confirm handler, the bitrate question is answered yes.
            return Confirm ? Confirm(m) : true;
        };
        Wire(*FExternal);
    }
    return FExternal.get();
}

void Tplayer_form::Wire(IPlayerBackend& backend) {
    backend.OnStationLine = [this](const QString& t) { SetStation(t); };
    backend.OnSongLine = [this](const QString& t) { SetSong(t); };
    backend.OnTime = [this](int t) { ShowTime(t); };
    backend.OnBuffering = [this](int percent) {
        // Buffering reports after a stop are ignored. A negative percent shows no song.
        if (!FActive)
            return;
        FDisplay.ShowBuffering(percent, percent < 0 ? QString() : FDisplay.Song());
        Refresh();
    };
    backend.OnConnecting = [this] {
        FDisplay.ShowConnecting();
        Refresh();
    };
    backend.OnPauseAvailable = [this](bool available) { play_butt->setEnabled(available); };
    backend.OnQueue = [this](int blocks, qint64) {
        FQueuedBlocks = blocks;
        // Only the 70x2 strip of the queue meter is repainted.
        update(QRect(title_display->x(), 0, 70, 2));
    };
    backend.OnError = [this](const QString& m) { Fail(m); };
    backend.OnWarning = [this](const QString& m) {
        if (ShowError)
            ShowError(m);
    };
    backend.OnEnded = [this] { StopPlayer(); };
}

void Tplayer_form::LaunchServer(const TStationInfo& station) {
    // The flag is read and cleared before anything else, so it applies to this launch only, even
    // one that fails.
    const bool record = std::exchange(RecordNextLaunch, false);
    StopPlayer();
    FStation = station;
    FKind = KindFor(station.StreamType);
    FBackend = BackendFor(FKind);
    if (!FBackend)
        return;
    play_butt->setEnabled(false);
    // FActive is set before Start because a backend can fail inside Start through OnError, Fail
    // and StopPlayer; those clear it, which is checked below.
    FActive = true;
    if (!FBackend->Start(FStation)) {
        FActive = false; // nothing started; the backend has said why
        return;
    }
    if (!FActive)
        return; // failed at once and stopped
    StartPlayer();
    record_butt->setEnabled(true);
    // Standby comes first, so when the flag below checks the button, RecordClick finds the
    // recorder listening and calls BeginFile.
    StandBy();
    if (record)
        record_butt->setChecked(true);
    if (OnActiveChanged)
        OnActiveChanged(true);
}

void Tplayer_form::StartPlayer() {
    FDisplay.Reset();
    FDisplay.SetStationLine(FStation.Name);
    FDisplay.SetSongLine(FStation.SongTitle);
    FDisplay.ShowConnecting();
    FTimeText = FormatPlayerTime(0);
    {
        // The blocker keeps the reset from calling SetPaused on the backend.
        const QSignalBlocker block(play_butt);
        play_butt->setChecked(false);
    }
    Refresh();
    Trace("player_main: " + FStation.StreamURL);
    FTimer.start();
}

// A checked play button means paused.
bool Tplayer_form::Paused() const {
    return play_butt->isChecked();
}

QString Tplayer_form::RecordingFolder() const {
    return RecordFolder.isEmpty() ? TStreamRecorder::DefaultFolder() : RecordFolder;
}

void Tplayer_form::StandBy() {
    // With "record a song I answer an alert for", the last seconds of what plays are kept.
    if (!FActive || FRecorder.Recording())
        return;
    if (alert_act->isChecked())
        FRecorder.StartStandby(FStation, RecordingFolder(), split_act->isChecked());
    else
        FRecorder.Stop();
}

bool Tplayer_form::RecordAlertSong(const QString& server) {
    // The server is matched as "address:port".
    if (!FActive || FStation.Address + ":" + FStation.Port != server)
        return false;
    record_butt->setChecked(true); // from the kept seconds on, when there are some
    return true;
}

void Tplayer_form::RecordClick(bool on) {
    if (!on) {
        FRecorder.Stop();
        StandBy();
        return;
    }
    QString error;
    // While standing by, the kept seconds begin the file; the button is unchecked when BeginFile
    // refuses.
    if (FActive && FRecorder.Listening() && !FRecorder.Recording()) {
        if (!FRecorder.BeginFile()) {
            const QSignalBlocker block(record_butt);
            record_butt->setChecked(false);
        }
        return;
    }
    // Otherwise a new recording starts. When nothing plays, the error stays empty and nothing is
    // shown.
    if (!FActive || !FRecorder.Start(FStation, RecordingFolder(), split_act->isChecked(), &error)) {
        const QSignalBlocker block(record_butt);
        record_butt->setChecked(false);
        if (!error.isEmpty() && ShowError)
            ShowError("Recording could not start: " + error);
    }
}

void Tplayer_form::StopPlayer() {
    // OnActiveChanged(false) is sent only when something was actually playing, not when
    // LaunchServer stops an idle bar.
    const bool was = FActive;
    FRecorder.Stop();
    {
        const QSignalBlocker block(record_butt);
        record_butt->setChecked(false);
        record_butt->setEnabled(false);
    }
    FTimer.stop();
    FActive = false;
    if (FBackend)
        FBackend->Stop();
    play_butt->setEnabled(false);
    // Whatever stopped it (the stop button, an error, the player going away, a new launch), a
    // stopped bar comes back into the main window, and the main window comes back with it;
    // then the window may hide the idle bar.
    if (FOnEdge)
        DockButtonClick();
    if (was && OnActiveChanged)
        OnActiveChanged(false);
}

void Tplayer_form::Tick() {
    if (!FActive || !FBackend)
        return;
    // The volume slider follows the device.
    const double volume = FBackend->Volume();
    if (volume >= 0) {
        const QSignalBlocker block(volume_slider);
        // For example, a device volume of 0.5 with a maximum of 100 gives 50; the +0.5 rounds. The
        // blocker keeps this from being sent back as SetVolume.
        volume_slider->setValue(int(volume * volume_slider->maximum() + 0.5));
    }
    FBackend->Tick();
}

void Tplayer_form::PlayPauseClick(bool paused) {
    // False means refused; the stream player always refuses, so its button springs back.
    if (FBackend && !FBackend->SetPaused(paused)) {
        const QSignalBlocker block(play_butt);
        play_butt->setChecked(!paused); // refused: the button goes back
    }
}

void Tplayer_form::SetEdge(TAppBarEdge edge) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, a 1024x768 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (edge == TAppBarEdge::Top || edge == TAppBarEdge::Bottom) {
        setGeometry(DockedRect(edge, area, DockedHeight));
    } else if (edge == TAppBarEdge::Float) {
        const QRect work = screen ? screen->availableGeometry() : area;
        // The floating bar is centred horizontally, with its top edge at the vertical centre of
        // the work area.
        setGeometry(QRect(QPoint(work.center().x() - FloatingSize.width() / 2, work.center().y()),
                          FloatingSize));
    }
    show();
    ReserveScreenEdge(windowHandle(), edge, DockedHeight);
    FEdge = edge;
    // OnEdgeChanged: the screen edge is remembered for the next time.
    if (FSettings && (edge == TAppBarEdge::Top || edge == TAppBarEdge::Bottom)) {
        FSettings->RememberSetting("playeredge", edge == TAppBarEdge::Top ? "t" : "b");
    }
    raise();
}

void Tplayer_form::DockButtonClick() {
    if (!FOnEdge) {
        FOnEdge = true;
        dock_butt->setToolTip("Undock this bar from the Desktop");
        const bool top = FSettings && FSettings->ReadSetting("playeredge") == "t";
        // The bar becomes a frameless, always-on-top tool window of its own, outside the main
        // window.
        setParent(nullptr,
                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        SetEdge(top ? TAppBarEdge::Top : TAppBarEdge::Bottom);
        if (OnMainWindowVisible)
            OnMainWindowVisible(false);
    } else {
        FOnEdge = false;
        dock_butt->setToolTip("Dock this bar on the Desktop");
        if (OnMainWindowVisible)
            OnMainWindowVisible(true);
        // The reserved edge is released before the owner takes the bar back through OnDockBack.
        ReserveScreenEdge(windowHandle(), TAppBarEdge::Unknown, 0);
        FEdge = TAppBarEdge::Unknown;
        if (OnDockBack)
            OnDockBack(this);
    }
    // The check follows FOnEdge also when this is called from code rather than by a click.
    const QSignalBlocker block(dock_butt);
    dock_butt->setChecked(FOnEdge);
}

void Tplayer_form::mousePressEvent(QMouseEvent* event) {
    if (FOnEdge && event->button() == Qt::LeftButton) {
        // A drag starts only on a bar that is off the main window, and only with the left button.
        FDragging = true;
        FDragTarget = FEdge;
    }
    QWidget::mousePressEvent(event);
}

void Tplayer_form::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging)
        return QWidget::mouseMoveEvent(event);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint at = event->globalPosition().toPoint();
    // The target is worked out again at each move from the pointer, both screen rectangles, the
    // Ctrl key and the current edge, and the bar moves there as a preview.
    FDragTarget = TargetEdge(at, screen->geometry(), screen->availableGeometry(),
                             event->modifiers() & Qt::ControlModifier, FEdge);
    // Show where the bar would go.
    if (FDragTarget == TAppBarEdge::Float)
        setGeometry(QRect(QPoint(at.x() - FloatingSize.width() / 2, at.y()), FloatingSize));
    else
        setGeometry(DockedRect(FDragTarget, screen->geometry(), DockedHeight));
}

void Tplayer_form::mouseReleaseEvent(QMouseEvent* event) {
    if (FDragging) {
        FDragging = false;
        if (FDragTarget == TAppBarEdge::Float) {
            // The preview position is saved and set again after the edge reservation changes, so a
            // floating bar stays where it was dropped.
            const QRect floating = geometry();
            ReserveScreenEdge(windowHandle(), TAppBarEdge::Float, 0);
            FEdge = TAppBarEdge::Float;
            setGeometry(floating);
        } else {
            SetEdge(FDragTarget);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void Tplayer_form::closeEvent(QCloseEvent* event) {
    if (FOnEdge) {
        event->ignore(); // closing the bar brings it back instead
        DockButtonClick();
        return;
    }
    QWidget::closeEvent(event);
}
