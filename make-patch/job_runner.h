#pragma once
// Runs make-patch's jobs on a few threads. The encoder is a separate,
// single-threaded program and most of the work waits on it or on the disk,
// so a job per archive, per changed art entry and per digest keeps every
// core busy.
//
// A job may add jobs while it runs. Waiting jobs start by rank (lower
// first), jobs of one rank in the order they were added. The first failure
// (an exception thrown by a job) is kept; jobs not yet started are then
// skipped, and Run rethrows it once the running ones have ended.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace mp {

class JobRunner {
public:
    // `worker`: which of the threads runs the job, 0 .. Threads() - 1, so
    // that a job can use scratch files of its own thread.
    using Job = std::function<void(unsigned worker)>;

    // `threads` 0: one per processor, at most kMostThreads.
    explicit JobRunner(unsigned threads = 0);
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    unsigned Threads() const { return m_threads; }
    // Safe to call from any thread, also from a running job.
    void Add(int rank, Job job);
    // Runs until no job is waiting or running; rethrows the first failure.
    void Run();

    static constexpr unsigned kMostThreads = 8;

private:
    void Work(unsigned worker);

    unsigned m_threads;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::pair<int, std::uint64_t>, Job> m_waiting;  // (rank, order added)
    std::uint64_t m_added = 0;
    unsigned m_running = 0;
    std::exception_ptr m_failure;
};

}  // namespace mp
