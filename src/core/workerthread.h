#pragma once
// One background thread made once and owned by the application object: jobs given to it run
// there in order. Its destruction drops the jobs not started and waits for the one running, so
// a job must watch its own cancel flag to end early.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TWorkerThread {
public:
    TWorkerThread();
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs `job` on the thread after the jobs given before it.
    void Post(std::function<void()> job);

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    bool FStopping = false;
    std::thread FThread; // last: started once the members above exist
};
