/*
 * Checks TSingleInstance, which claims a local socket at a given path. The first Claim returns
 * Primary and listens. A later Claim connects, forwards its text and returns Forwarded, and the
 * primary splits that text at line breaks and passes each line to OnMessage. A socket file left
 * behind by a dead process does not stop a new primary, and a message larger than MaxMessageSize
 * is discarded.
 */
#include "platform/singleinstance.h"

#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A later start runs in its own thread: its Claim blocks, as the real second process does.
TSingleInstance::TClaim ClaimFromAnotherThread(const QString& path, const QByteArray& lines) {
    // path and lines are captured by reference. This holds because get() is reached before the
    // function returns.
    auto result = std::async(std::launch::async, [&] {
        TSingleInstance later(path);
        return later.Claim(lines, 3000);
    });
    // The calling thread keeps its event loop running while it waits, so the primary living in
    // this thread can accept and read. A plain get() would block that loop, and the claim would
    // run until its 3000 ms timeout.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

TEST(SingleInstance, ALaterStartHandsItsLinesToTheRunningInstance) {
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    TSingleInstance first(path);
    ASSERT_EQ(first.Claim("show"), TSingleInstance::TClaim::Primary);
    ASSERT_TRUE(first.Listening());
    QByteArrayList got;
    first.OnMessage = [&](const QByteArray& line) { got << line; };

    EXPECT_EQ(ClaimFromAnotherThread(path, "show"), TSingleInstance::TClaim::Forwarded);
    EXPECT_EQ(ClaimFromAnotherThread(path, "sonavire:`fieldcount`1`type`0`\r\nsecond"),
              TSingleInstance::TClaim::Forwarded);
    (void)QTest::qWaitFor([&] { return got.size() == 3; }, 2000);
    // The primary's own "show" is not delivered to itself. The three lines come from the two
    // forwards, and the second forward was split at its "\r\n".
    EXPECT_EQ(got, (QByteArrayList{"show", "sonavire:`fieldcount`1`type`0`", "second"}));
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotBlockStartUp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    // What a killed instance leaves behind: a bound socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // qstrncpy always terminates the string, so a path longer than sun_path would be cut short
    // rather than overflow.
    qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path);
    // Binding creates the socket file. Closing it without listen leaves a file that nobody accepts
    // on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    TSingleInstance next(path);
    // Within 500 ms, Claim must find that nobody answers on the socket, take over its path and
    // become Primary.
    EXPECT_EQ(next.Claim("show", 500), TSingleInstance::TClaim::Primary);
    EXPECT_TRUE(next.Listening());
    EXPECT_EQ(ClaimFromAnotherThread(path, "show"), TSingleInstance::TClaim::Forwarded);
}

TEST(SingleInstance, AnOversizedMessageIsDroppedWithoutReachingTheOwner) {
    QTemporaryDir dir;
    const QString path = dir.filePath("instance");
    TSingleInstance first(path);
    first.Claim("show");
    int lines = 0;
    first.OnMessage = [&](const QByteArray&) { ++lines; };
    // The oversized sender's result is not checked. What matters is that no line reaches OnMessage
    // and that the primary still accepts the next forward.
    ClaimFromAnotherThread(path, QByteArray(TSingleInstance::MaxMessageSize + 10, 'x'));
    QTest::qWait(100);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(ClaimFromAnotherThread(path, "show"), TSingleInstance::TClaim::Forwarded);
    (void)QTest::qWaitFor([&] { return lines == 1; }, 2000);
    EXPECT_EQ(lines, 1);
}

} // namespace
