#pragma once
// The desktop's media controls (MPRIS on the session bus): the program is
// "org.mpris.MediaPlayer2.sonavire" while it runs; desktops, media keys and tools such as
// playerctl see what plays and play, pause, stop, set the volume, raise or quit it.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <memory>

// What plays, as the media controls show it.
struct TMediaState {
    enum class TStatus { Stopped, Playing, Paused };
    TStatus Status = TStatus::Stopped;
    QString Station, Title, HomePage;
    double Volume = 1.0;
    bool operator==(const TMediaState&) const = default;
};

// The player's side: what plays, and the commands.
class IMediaControls {
public:
    virtual ~IMediaControls() = default;
    virtual TMediaState State() const = 0;
    virtual void Play() = 0; // resumes, or plays the last station again
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(double volume) = 0; // 0..1
    virtual void Raise() = 0;
    virtual void Quit() = 0;
};

inline const QString MprisService = QStringLiteral("org.mpris.MediaPlayer2.sonavire");
inline const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");

// "Playing", "Paused" or "Stopped".
QString PlaybackStatusText(TMediaState::TStatus status);
// The MPRIS metadata of a state: the title as xesam:title, the station as xesam:album and
// xesam:artist, its home page as xesam:url.
QVariantMap MprisMetadata(const TMediaState& state);

class TMprisService : public QObject {
    Q_OBJECT
public:
    // Registers on `bus`; Registered() tells whether that worked (no session bus, or the name
    // taken by another copy, leaves the program without media controls, and says so on the
    // console).
    TMprisService(IMediaControls& controls, QDBusConnection bus, QObject* parent = nullptr);
    ~TMprisService() override;
    bool Registered() const { return FRegistered; }

    // Compares the player's state with what was last announced and announces the changes
    // (also run twice a second, so that a title from any player kind reaches the desktop).
    void Refresh();

    IMediaControls& Controls() { return FControls; }
    const TMediaState& Announced() const { return FAnnounced; }

private:
    IMediaControls& FControls;
    QDBusConnection FBus;
    bool FRegistered = false;
    TMediaState FAnnounced;
    QTimer FPoll;
};
