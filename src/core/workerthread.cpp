/*
 * Runs posted jobs one at a time on a single thread, which sleeps on the condition variable
 * between jobs.
 */
#include "workerthread.h"

TWorkerThread::TWorkerThread() : FThread([this] { Run(); }) {}

TWorkerThread::~TWorkerThread() {
    {
        // The flag and the emptied queue are set under the lock, so Run returns at its next wait
        // without starting a queued job, and join waits only for the running one.
        std::lock_guard lock(FLock);
        FStopping = true;
        FJobs.clear();
    }
    FWake.notify_all();
    FThread.join();
}

void TWorkerThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(FLock);
        FJobs.push_back(std::move(job));
    }
    FWake.notify_one();
}

void TWorkerThread::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
            if (FStopping)
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        // The job runs outside the lock so Post can queue more meanwhile.
        job();
    }
}
