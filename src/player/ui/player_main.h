#pragma once
// The player bar: chooses the player for a station from its stream type and drives it (the
// built-in stream player, the external player, or the media player for RealAudio and Windows
// Media stations), with the title and time displays, play/pause, stop, volume, buy-CD and the
// dock button that puts the bar on the top or bottom screen edge.

#include "core/stationinfo.h"
#include "platform/appbar.h"
#include "player/audiooutput.h"
#include "player/playerdisplay.h"
#include "player/recorder.h"

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class TCharacterDisplay;
class IPlayerBackend;
class QSlider;
class QToolButton;
class TExternalPlayer;
class TMediaPlayerBackend;
class TSettingsStore;
class TStreamPlayer;

class TCurrentSkin;

class Tplayer_form : public QWidget {
    Q_OBJECT
public:
    enum TPlayerKind { pkWinAmp, pkStream, pkRealAudio, pkWindowsMedia };
    static TPlayerKind KindFor(int streamType);

    explicit Tplayer_form(TSettingsStore* settings = nullptr, QWidget* owner = nullptr);
    ~Tplayer_form() override;

    // The skin's colours, button pictures and display characters (a picture the skin lacks
    // keeps the one shown).
    void ApplySkin(const TCurrentSkin& skin);

    // Where the external player's playlist goes when the player's folder cannot take it.
    void SetDataDir(const QString& dir);
    // Tests play into an output of their own.
    void SetAudioOutputFactory(std::function<std::unique_ptr<IAudioOutput>()> factory);

    // Stops what plays, chooses the player and starts it with its own copy of the station.
    void LaunchServer(const TStationInfo& station);
    void StopPlayer();
    bool Active() const { return FActive; }
    TPlayerKind Kind() const { return FKind; }

    QString StationLine() const { return FDisplay.StationLine(); }
    // The station launched last (also after it stopped), its song, and the pause button.
    const TStationInfo& Station() const { return FStation; }
    QString Song() const { return FDisplay.Song(); }
    bool Paused() const;
    QString DisplayText() const { return FDisplay.Text(); }
    QString TimeText() const;
    void ShowTime(int seconds);

    // The dock button: to the screen edge saved in "playeredge" and back.
    void DockButtonClick();
    bool OnScreenEdge() const { return FOnEdge; }
    TAppBarEdge Edge() const { return FEdge; }
    // Puts the bar on an edge of the screen (top, bottom) or lets it float.
    void SetEdge(TAppBarEdge edge);
    static constexpr int DockedHeight = 30;
    static constexpr QSize FloatingSize{600, 53};

    // Message boxes (replaced in tests).
    std::function<void(const QString& text)> ShowError;
    std::function<bool(const QString& text)> Confirm;
    // The main window's part in docking: put the bar back into its box, and show or hide itself.
    std::function<void(Tplayer_form*)> OnDockBack;
    std::function<void(bool visible)> OnMainWindowVisible;
    // Playing started or stopped (the main window shows or hides its player box).
    std::function<void(bool active)> OnActiveChanged;

    QToolButton* product_butt = nullptr;
    QToolButton* play_butt = nullptr;
    QToolButton* stop_butt = nullptr;
    TCharacterDisplay* title_display = nullptr;
    TCharacterDisplay* time_display = nullptr;
    QSlider* volume_slider = nullptr;
    QToolButton* buycd_butt = nullptr;
    QToolButton* dock_butt = nullptr;
    QToolButton* record_butt = nullptr; // records what plays; its menu holds split_act
    QAction* split_act = nullptr;
    QAction* alert_act = nullptr; // "record a song I answer an alert for with Listen"
    // A song alert answered with Listen while `server` ("host:port") plays here: recording
    // starts with the seconds kept before (when "record" is on). False when it does not play
    // here; the caller launches it with RecordNextLaunch set, and it records from the start.
    bool RecordAlertSong(const QString& server);
    bool RecordsAlerts() const { return alert_act->isChecked(); }
    bool RecordNextLaunch = false;
    // Where recordings go (empty: the music folder); the recorder of what plays.
    QString RecordFolder;
    TStreamRecorder& Recorder() { return FRecorder; }

    TStreamPlayer* StreamPlayer() const { return FStream.get(); }
    TExternalPlayer* ExternalPlayer() const { return FExternal.get(); }

    // Blocks queued at the audio device, drawn as the queue meter.
    int QueuedBlocks() const { return FQueuedBlocks; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Shows the station on the displays and starts the tick.
    void StartPlayer();
    // The backend for a kind of player, created on first use; null when it cannot be made.
    IPlayerBackend* BackendFor(TPlayerKind kind);
    void Wire(IPlayerBackend& backend);
    void Tick();
    void Refresh();
    void PlayPauseClick(bool paused);
    void RecordClick(bool on);
    void StandBy();
    QString RecordingFolder() const;
    void Fail(const QString& message);
    void SetStation(const QString& text);
    void SetSong(const QString& text);

    TSettingsStore* FSettings;
    QString FDataDir;
    std::function<std::unique_ptr<IAudioOutput>()> FOutputFactory;
    TPlayerDisplay FDisplay;
    QString FTimeText = QStringLiteral(" 0:00");
    TStationInfo FStation;
    TPlayerKind FKind = pkWinAmp;
    bool FActive = false;
    bool FOnEdge = false;
    int FQueuedBlocks = 0;
    TAppBarEdge FEdge = TAppBarEdge::Unknown;
    TAppBarEdge FDragTarget = TAppBarEdge::Unknown;
    bool FDragging = false;
    QTimer FTimer;
    // The backends, each created on first use and kept (the external player keeps its list of
    // recent stations); FBackend is the one of the current station.
    std::unique_ptr<TStreamPlayer> FStream;
    std::unique_ptr<TExternalPlayer> FExternal;
    std::unique_ptr<TMediaPlayerBackend> FMedia;
    IPlayerBackend* FBackend = nullptr;
    TStreamRecorder FRecorder;
};
