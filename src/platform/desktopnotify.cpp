/*
 * Shows desktop notifications over D-Bus and maps each returned notification id to a callback. The
 * constructor subscribes to the service's ActionInvoked and NotificationClosed signals. Notify
 * makes an asynchronous call and stores the id from the reply with its callback in FActions.
 * ActionInvoked runs and drops the callback, while Closed only drops it, and the map never grows
 * past MaxPending.
 */
#include "desktopnotify.h"

#include "core/trace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString ActionKey = QStringLiteral("listen");
} // namespace

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), FBus(std::move(bus)) {
    // Without a bus, nothing is subscribed; Notify then reports the missing bus and returns.
    if (!FBus.isConnected())
        return;
    FBus.connect(Service, Path, Service, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
    FBus.connect(Service, Path, Service, "NotificationClosed", this, SLOT(Closed(uint, uint)));
}

void TDesktopNotifier::Notify(const QString& summary, const QString& body,
                              const QString& actionLabel, std::function<void()> onAction) {
    if (!FBus.isConnected()) {
        ConsoleWrite("Desktop notification not shown: no session bus", ErrOut);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, "Notify");
    // Notify's arguments in order: application name, replaces-id 0 (a new notification), icon,
    // summary, body, actions as key/label pairs, hints, and a timeout of -1 (the server's
    // default).
    call << QStringLiteral("Sonavire") << uint(0) << QStringLiteral("audio-x-generic") << summary
         << body << QStringList{ActionKey, actionLabel} << QVariantMap() << int(-1);
    // The call times out after 5000 ms. The watcher is parented to this object and deletes itself
    // once the reply arrives.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, onAction = std::move(onAction)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    ConsoleWrite("Desktop notification not shown: " + reply.error().message(),
                                 ErrOut);
                    return;
                }
                // The map is ordered by id, so begin() is the smallest id. At 32 entries that one
                // is dropped before the new id is stored.
                if (FActions.size() >= size_t(MaxPending))
                    FActions.erase(FActions.begin()); // ids grow: the first is the oldest
                FActions[reply.value()] = onAction;
            });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& key) {
    const auto it = FActions.find(id);
    // Ids not in the map are ignored, as are keys other than "listen". Such ids can come from
    // other programs' notifications or from ones already forgotten.
    if (it == FActions.end() || key != ActionKey)
        return;
    // The callback is copied and its entry erased before it runs, so the callback may call Notify
    // or change FActions freely.
    const std::function<void()> action = it->second;
    FActions.erase(it);
    if (action)
        action();
}

void TDesktopNotifier::Closed(uint id, uint) {
    // The close that follows an action comes after it: nothing is lost.
    FActions.erase(id);
}
