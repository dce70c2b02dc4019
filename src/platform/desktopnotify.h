#pragma once
// Desktop notifications (org.freedesktop.Notifications on the session bus) with one action:
// the notification's action button calls back into the program.

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <map>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    // Shows a notification; when the user takes `actionLabel`, `onAction` runs. The call does
    // not wait for the desktop: a desktop without a notification service shows nothing, and
    // the console says why.
    void Notify(const QString& summary, const QString& body, const QString& actionLabel,
                std::function<void()> onAction);
    // Notifications shown whose action can still be taken (the oldest are forgotten past
    // MaxPending).
    int Pending() const { return int(FActions.size()); }
    static constexpr int MaxPending = 32;

private slots:
    void ActionInvoked(uint id, const QString& key);
    void Closed(uint id, uint reason);

private:
    QDBusConnection FBus;
    std::map<uint, std::function<void()>> FActions; // by notification id
};
