/*
 * Publishes the player on the session bus as an MPRIS2 media player. Two adaptors attached to the
 * TMprisService object export the root and Player interfaces, and forward property reads and
 * method calls to IMediaControls through Controls(). After each command or volume write, and every
 * 500 ms from FPoll, Refresh compares the live state with FAnnounced. It then sends one
 * PropertiesChanged signal carrying only what differs. The constructor registers the object before
 * claiming the name, and releases the object again if the name is taken.
 */
#include "mpris.h"

#include "core/trace.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

// org.mpris.MediaPlayer2: the program itself.
class TMprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The parent is the service, so Qt deletes the adaptor along with it. ExportAdaptors then
    // exposes it at MprisPath.
    TMprisRoot(TMprisService* service) : QDBusAbstractAdaptor(service), FService(service) {}
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Sonavire"); }
    QString DesktopEntry() const { return QStringLiteral("sonavire"); }
    // Empty lists advertise no schemes or types, which matches OpenUri doing nothing.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    // These forward directly to the controls. No Refresh follows, because neither call changes the
    // announced state.
    void Raise() { FService->Controls().Raise(); }
    void Quit() { FService->Controls().Quit(); }

private:
    TMprisService* FService;
};

// org.mpris.MediaPlayer2.Player: what plays, and the commands. A radio station has no next or
// previous track and cannot seek.
class TMprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    TMprisPlayer(TMprisService* service) : QDBusAbstractAdaptor(service), FService(service) {}
    // Read live from the controls on each query, not from FAnnounced.
    QString PlaybackStatus() const {
        return PlaybackStatusText(FService->Controls().State().Status);
    }
    // A fixed 1.0 also answers MinimumRate and MaximumRate, so no speed range is offered, and
    // SetRate ignores writes.
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    QVariantMap Metadata() const { return MprisMetadata(FService->Controls().State()); }
    double Volume() const { return FService->Controls().State().Volume; }
    // Client writes are clamped to 0..1, so 1.5 becomes 1.0. Refresh then announces the value if
    // it differs from the last one sent.
    void SetVolume(double v) {
        FService->Controls().SetVolume(qBound(0.0, v, 1.0));
        FService->Refresh();
    }
    // Always 0, since a stream has no position and CanSeek reads false.
    qlonglong Position() const { return 0; }
    bool Yes() const { return true; }
    bool No() const { return false; }

public slots:
    void Play() {
        Do([this] { FService->Controls().Play(); });
    }
    void Pause() {
        Do([this] { FService->Controls().Pause(); });
    }
    // Chooses from the state at the moment of the call: Playing pauses, while Paused or Stopped
    // plays.
    void PlayPause() {
        Do([this] {
            if (FService->Controls().State().Status == TMediaState::TStatus::Playing)
                FService->Controls().Pause();
            else
                FService->Controls().Play();
        });
    }
    void Stop() {
        Do([this] { FService->Controls().Stop(); });
    }
    // These belong to the interface, but their capability flags read false and the calls do
    // nothing.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {} // stations are chosen in the program

private:
    // Refresh runs right after each command, so clients learn of the change without waiting for
    // the next poll tick.
    template <typename F> void Do(F command) {
        command();
        FService->Refresh();
    }
    TMprisService* FService;
};

} // namespace

// There is no default branch, so Stopped and any value outside the three fall through to
// "Stopped".
QString PlaybackStatusText(TMediaState::TStatus status) {
    switch (status) {
    case TMediaState::TStatus::Playing:
        return QStringLiteral("Playing");
    case TMediaState::TStatus::Paused:
        return QStringLiteral("Paused");
    case TMediaState::TStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisMetadata(const TMediaState& state) {
    QVariantMap m;
    // When stopped with no station there is nothing to describe, so the map is left empty.
    if (state.Status == TMediaState::TStatus::Stopped && state.Station.isEmpty())
        return m;
    // One fixed track id is used, since a station stream is treated as a single track.
    m["mpris:trackid"] =
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/sonavire/station")));
    // An empty title falls back to the station name: Title "" with Station "Night Jazz" gives
    // xesam:title "Night Jazz".
    m["xesam:title"] = state.Title.isEmpty() ? state.Station : state.Title;
    if (!state.Station.isEmpty()) {
        m["xesam:album"] = state.Station;
        m["xesam:artist"] = QStringList{state.Station};
    }
    if (!state.HomePage.isEmpty())
        m["xesam:url"] = state.HomePage;
    return m;
}

TMprisService::TMprisService(IMediaControls& controls, QDBusConnection bus, QObject* parent)
    : QObject(parent), FControls(controls), FBus(std::move(bus)) {
    // The adaptors must exist before registerObject, because ExportAdaptors exports only the
    // adaptors already attached.
    new TMprisRoot(this); // adaptors belong to this object
    new TMprisPlayer(this);
    // Starting from the current state means the first Refresh announces only later changes.
    FAnnounced = FControls.State();
    if (!FBus.isConnected()) {
        ConsoleWrite("Media controls: no session bus (" + FBus.lastError().message() + ")", ErrOut);
        return;
    }
    if (!FBus.registerObject(MprisPath, this, QDBusConnection::ExportAdaptors)) {
        ConsoleWrite("Media controls: " + MprisPath + " could not be registered", ErrOut);
        return;
    }
    // If the name cannot be claimed, the object is unregistered and FRegistered stays false.
    // Refresh then never sends, and the destructor has nothing to undo.
    if (!FBus.registerService(MprisService)) {
        ConsoleWrite("Media controls: " + MprisService + " is taken (" +
                         FBus.lastError().message() + ")",
                     ErrOut);
        FBus.unregisterObject(MprisPath);
        return;
    }
    FRegistered = true;
    FPoll.setInterval(500);
    connect(&FPoll, &QTimer::timeout, this, &TMprisService::Refresh);
    // The poll runs only once registration has fully succeeded.
    FPoll.start();
}

TMprisService::~TMprisService() {
    if (FRegistered) {
        FBus.unregisterService(MprisService);
        FBus.unregisterObject(MprisPath);
    }
}

void TMprisService::Refresh() {
    const TMediaState now = FControls.State();
    // Returns before any field comparison when unregistered or when every field, compared by the
    // defaulted operator==, is equal.
    if (!FRegistered || now == FAnnounced)
        return;
    QVariantMap changed;
    if (now.Status != FAnnounced.Status)
        changed["PlaybackStatus"] = PlaybackStatusText(now.Status);
    // Compared as built maps, so only a visible difference counts. Setting Title to the station's
    // own name while it was empty gives the same xesam:title and sends no Metadata.
    if (MprisMetadata(now) != MprisMetadata(FAnnounced))
        changed["Metadata"] = MprisMetadata(now);
    if (now.Volume != FAnnounced.Volume)
        changed["Volume"] = now.Volume;
    // Stored even when nothing visible changed, so the same difference is not examined again.
    FAnnounced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(MprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // PropertiesChanged takes the interface name, the changed properties, and a list of
    // invalidated names, which is left empty.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    FBus.send(signal);
}

#include "mpris.moc"
