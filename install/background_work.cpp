/*
 * Runs queued jobs on one thread, started on demand and ended by Cancel. One mutex guards the
 * queue, the flags and the kept failure, and one condition variable serves both directions: Add
 * and Cancel wake the thread, and the thread wakes those waiting for it.
 */
#include "install/background_work.h"

void BackgroundWork::Add(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobs.push_back(std::move(job));
    // After Cancel has joined the thread it is no longer joinable, so the next Add starts another;
    // with m_stop still set that one would return at once.
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

void BackgroundWork::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop) return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (m_failure) continue;  // skipped after a failure
        m_running = true;
        // The job runs unlocked so that Add can go on queueing; m_running tells waiters that an
        // empty queue is not yet an idle thread.
        hold.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        m_running = false;
        if (failure && !m_failure) m_failure = failure;
        m_changed.notify_all();
    }
}

void BackgroundWork::Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_jobs.empty() && !m_running; });
    if (m_failure) {
        std::exception_ptr failure = m_failure;
        m_failure = nullptr;
        std::rethrow_exception(failure);
    }
}

void BackgroundWork::WaitIdle() noexcept {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_jobs.empty() && !m_running; });
}

void BackgroundWork::Cancel() noexcept {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.clear();
        m_stop = true;
        m_changed.notify_all();
    }
    // Joined outside the lock, because Run has to take it again after its job.
    if (m_thread.joinable()) m_thread.join();
    m_failure = nullptr;
}
