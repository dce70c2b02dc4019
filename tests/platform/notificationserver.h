/*
 * Serves the org.freedesktop.Notifications interface on a test's bus. TNotificationServer owns the
 * connection and registers itself under the interface's well-known path and name. The
 * TNotificationAdaptor child it creates answers Notify by appending to Shown, with ids taken from
 * FNextId. Tests then send the interface's ActionInvoked and NotificationClosed signals through
 * that adaptor by calling InvokeAction and Close. Registered is false when either registration
 * fails, for example when the name is already held.
 */
#pragma once
// A stand-in for the desktop's notification service on a test's private bus: it records the
// notifications asked for, and the test invokes their actions or closes them.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class TNotificationServer : public QObject {
    Q_OBJECT
public:
    // One record per Notify call, in order of arrival. Actions keeps the flat list of key and
    // label pairs exactly as sent.
    struct TShown {
        uint Id;
        QString App, Summary, Body;
        QStringList Actions;
    };
    explicit TNotificationServer(QDBusConnection bus);
    ~TNotificationServer() override;
    bool Registered = false;
    QList<TShown> Shown;

    void InvokeAction(uint id, const QString& key);
    void Close(uint id);

private:
    QDBusConnection FBus;
    friend class TNotificationAdaptor;
    // Starts at 1, so the first Notify returns id 1. Ids are never reused.
    uint FNextId = 1;
};

class TNotificationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit TNotificationAdaptor(TNotificationServer* server)
        : QDBusAbstractAdaptor(server), FServer(server) {}
public slots:
    // The unnamed parameters (replaces_id, app_icon, hints, expire_timeout) are ignored. Every
    // call makes a new entry, even one that names an earlier id to replace.
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        const uint id = FServer->FNextId++;
        FServer->Shown << TNotificationServer::TShown{id, app, summary, body, actions};
        return id;
    }
    QStringList GetCapabilities() { return {"actions", "body"}; }
signals:
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    TNotificationServer* FServer;
};

inline TNotificationServer::TNotificationServer(QDBusConnection bus) : FBus(std::move(bus)) {
    // Parented to the server, so it is deleted along with it. It must exist before registerObject
    // so that its slots and signals are exported under the interface name.
    new TNotificationAdaptor(this);
    Registered = FBus.registerObject("/org/freedesktop/Notifications", this) &&
                 FBus.registerService("org.freedesktop.Notifications");
}

inline TNotificationServer::~TNotificationServer() {
    FBus.unregisterService("org.freedesktop.Notifications");
    FBus.unregisterObject("/org/freedesktop/Notifications");
}

// findChild returns the single adaptor made in the constructor. Emitting its signal sends it on
// the bus to every subscriber.
inline void TNotificationServer::InvokeAction(uint id, const QString& key) {
    emit findChild<TNotificationAdaptor*>()->ActionInvoked(id, key);
}

inline void TNotificationServer::Close(uint id) {
    // In the notification spec, reason 2 means dismissed by the user.
    emit findChild<TNotificationAdaptor*>()->NotificationClosed(id, 2);
}
