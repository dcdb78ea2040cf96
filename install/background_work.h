#pragma once
// One thread beside the run's worker for work that need not hold it up:
// hashing archives and making and verifying restore patches while the next
// archive is being rebuilt. Jobs run one at a time, in the order given.
//
// The first failure (an exception thrown by a job) is kept; the jobs after
// it are skipped, and Wait rethrows it. Cancel drops the jobs not started
// and waits for the running one: the run calls it before it undoes its
// files, so that no job still has one open.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundWork {
public:
    BackgroundWork() = default;
    ~BackgroundWork() { Cancel(); }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Queues a job; the thread starts with the first.
    void Add(std::function<void()> job);
    // Waits until every job has run; rethrows the first failure.
    void Wait();
    // Waits until every job has run, the failure kept for Wait; never throws.
    void WaitIdle() noexcept;
    // Drops what has not started and waits for what has; never throws.
    void Cancel() noexcept;

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;  // a job is running
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};
