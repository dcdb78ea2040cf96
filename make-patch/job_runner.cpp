/*
 * A thread pool over one ordered map of waiting jobs, with m_lock guarding the map, the running
 * count and the first failure. Work takes the first entry, runs it unlocked and then wakes the
 * others. The first jobs must be added before Run: with nothing waiting or running, the workers
 * leave at once.
 */
#include "make-patch/job_runner.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace mp {

JobRunner::JobRunner(unsigned threads) {
    if (threads == 0) threads = std::min(kMostThreads, std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, which becomes one thread here.
    m_threads = std::max(1u, threads);
}

void JobRunner::Add(int rank, Job job) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The counter makes each key unique; emplace would drop a second job with an equal key.
        m_waiting.emplace(std::make_pair(rank, m_added++), std::move(job));
    }
    m_changed.notify_one();
}

void JobRunner::Run() {
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < m_threads; ++i) pool.emplace_back([this, i] { Work(i); });
    // The calling thread is worker 0, so one thread means no pool.
    Work(0);
    for (std::thread& t : pool) t.join();
    if (m_failure) std::rethrow_exception(m_failure);
}

void JobRunner::Work(unsigned worker) {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        // A running job may still add work: wait for it unless nothing runs.
        m_changed.wait(hold, [this] { return m_failure || !m_waiting.empty() || m_running == 0; });
        if (m_failure || m_waiting.empty()) break;
        Job job = std::move(m_waiting.begin()->second);
        m_waiting.erase(m_waiting.begin());
        ++m_running;
        hold.unlock();
        std::exception_ptr failure;
        try {
            job(worker);
        } catch (...) {
            failure = std::current_exception();
        }
        job = nullptr;  // what the job holds is released outside the lock
        hold.lock();
        --m_running;
        if (failure && !m_failure) m_failure = failure;
        m_changed.notify_all();
    }
    m_changed.notify_all();
}

}  // namespace mp
