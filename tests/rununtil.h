#pragma once
// Waits for a condition while running the event loop without pauses (QTest::qWaitFor sleeps
// between its rounds, which slows exchanges that need one round trip per step, such as DCC's
// one block per acknowledgement).

#include <QEventLoop>
#include <QTimer>
#include <functional>

inline bool RunUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    limit.start(ms);
    if (!done())
        loop.exec();
    return done();
}
