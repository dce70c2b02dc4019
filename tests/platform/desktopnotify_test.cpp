// Desktop notifications against a stand-in notification service on a private session bus.

#include "notificationserver.h"
#include "platform/desktopnotify.h"
#include "sessionbus.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The notifier keeps each notification until its action runs or the server reports it closed, and
// Pending counts those. Waiting for Pending to reach 1 gives the asynchronous call time to reach
// the server before Shown is read.
TEST(DesktopNotify, ListenRunsOnceAndClosedOnesAreForgotten) {
    TPrivateSessionBus bus;
    TNotificationServer server(bus.Connect("desktop"));
    ASSERT_TRUE(server.Registered);
    TDesktopNotifier notifier(bus.Connect("program"));
    int listened = 0;
    notifier.Notify("Song alert: abba", "Dancing Queen on Demo 1", "Listen", [&] { ++listened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Pending() == 1; }, 5000));
    ASSERT_EQ(server.Shown.size(), 1);
    EXPECT_EQ(server.Shown[0].App, "Sonavire");
    EXPECT_EQ(server.Shown[0].Summary, "Song alert: abba");
    EXPECT_EQ(server.Shown[0].Body, "Dancing Queen on Demo 1");
    EXPECT_EQ(server.Shown[0].Actions, (QStringList{"listen", "Listen"}));

    // "default" is the notification spec's key for the default action. Only the "listen" key given
    // as this notification's action may run the callback, and only once.
    server.InvokeAction(server.Shown[0].Id, "default"); // not our action
    server.InvokeAction(server.Shown[0].Id, "listen");
    EXPECT_TRUE(QTest::qWaitFor([&] { return listened == 1; }, 5000));
    server.InvokeAction(server.Shown[0].Id, "listen"); // taken already
    QTest::qWait(100);
    EXPECT_EQ(listened, 1);

    notifier.Notify("second", "", "Listen", [&] { listened += 10; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Pending() == 1; }, 5000));
    // Close sends NotificationClosed with reason 2. After that, a late "listen" for the same id
    // must not run the second callback, so listened stays 1 rather than becoming 11.
    server.Close(server.Shown[1].Id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.Pending() == 0; }, 5000));
    server.InvokeAction(server.Shown[1].Id, "listen");
    QTest::qWait(100);
    EXPECT_EQ(listened, 1);

    // Notifications never closed are forgotten past the limit, the oldest first.
    for (int i = 0; i < TDesktopNotifier::MaxPending + 8; ++i)
        notifier.Notify(QString::number(i), "", "Listen", [] {});
    // The 2 earlier notifications plus MaxPending + 8 new ones make MaxPending + 10 entries on the
    // server. The notifier drops the oldest and keeps only MaxPending.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return server.Shown.size() == TDesktopNotifier::MaxPending + 10; }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return notifier.Pending() == TDesktopNotifier::MaxPending; }, 5000));
}

// With no notification service on the bus, or with no bus at all, Notify leaves nothing pending.
// The named connection "nobus" is removed at the end so it does not outlive the test in Qt's list
// of connections.
TEST(DesktopNotify, NoServiceNoBus) {
    TPrivateSessionBus bus;
    TDesktopNotifier notifier(bus.Connect("program"));
    notifier.Notify("nobody listens", "", "Listen", [] {});
    QTest::qWait(200);
    EXPECT_EQ(notifier.Pending(), 0);
    TDesktopNotifier none(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"));
    none.Notify("x", "", "Listen", [] {});
    EXPECT_EQ(none.Pending(), 0);
    QDBusConnection::disconnectFromBus("nobus");
}

} // namespace
