// Quit signals reach the program as a Qt signal instead of ending it on the spot.

#include "platform/quitsignals.h"

#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(QuitSignals, TermHupAndIntBecomeAQuitRequest) {
    TQuitSignals quit;
    QList<int> received;
    QObject::connect(&quit, &TQuitSignals::QuitRequested, [&](int number) { received << number; });
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        ASSERT_EQ(raise(number), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains(number); }, 2000)) << number;
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
}

} // namespace
