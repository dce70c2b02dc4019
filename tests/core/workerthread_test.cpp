/*
 * Checks TWorkerThread. Posted jobs run one at a time in posting order on a thread other than the
 * caller's. Destroying the worker waits for the job that is running and drops the ones still
 * queued.
 */
#include "core/workerthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(WorkerThread, JobsRunInOrderOffTheCallersThread) {
    std::vector<int> order;
    std::promise<std::thread::id> ranOn;
    {
        TWorkerThread worker;
        for (int i = 0; i < 100; ++i)
            worker.Post([&order, i] { order.push_back(i); });
        worker.Post([&ranOn] { ranOn.set_value(std::this_thread::get_id()); });
        // Waiting here also orders the test: the last job runs only after the first 100. They have
        // therefore all run before the destructor could drop any of them.
        EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

// Its end waits for the job that runs and drops the ones not started (their captures freed).
TEST(WorkerThread, DestructionWaitsForTheRunningJobAndDropsTheRest) {
    std::atomic<bool> release{false};
    std::promise<void> started;
    auto marker = std::make_shared<int>(0);
    bool ranToEnd = false;
    bool laterRan = false;
    {
        TWorkerThread worker;
        worker.Post([&] {
            started.set_value();
            while (!release)
                std::this_thread::yield();
            ranToEnd = true;
        });
        // The shared_ptr capture shows the dropped job was destroyed: use_count falls back to 1
        // once only the test holds the marker.
        worker.Post([&laterRan, marker] { laterRan = true; });
        started.get_future().wait();
        // The release comes 50 ms later from a detached thread, so the worker's destructor is
        // already waiting when the first job finishes.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release = true;
        });
        releaser.detach();
    }
    EXPECT_TRUE(ranToEnd);
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(marker.use_count(), 1);
}

} // namespace
