/*
 * Hashes runs of bytes in the order given, on a worker thread or, without one, in the caller.
 * Buffers go round: Take lends one, Hash queues it, Run hashes it and puts it back on the free
 * list. One mutex and one condition variable guard the queue, the free list and the flags. Finish
 * lets the queue run dry and joins the worker before it closes the hash.
 */
#include "patchset/hash_thread.h"

#include <algorithm>
#include <cstring>
#include <system_error>

HashThread::HashThread(bool ownThread) : m_buffers(kBuffers) {
    for (std::size_t i = 0; i < kBuffers; ++i) {
        m_buffers[i].reset(new std::uint8_t[kChunk]);
        m_free.push_back(i);
    }
    if (!ownThread) return;
    // A failed start leaves m_thread not joinable, which Hash, HashCopy and Finish take as the
    // sign to work inline.
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
}

HashThread::~HashThread() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_abandon = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
}

std::uint8_t* HashThread::Take(std::size_t& index) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return !m_free.empty(); });
    index = m_free.back();
    m_free.pop_back();
    return m_buffers[index].get();
}

void HashThread::Give(std::size_t index) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_free.push_back(index);
    m_changed.notify_all();
}

void HashThread::Hash(const std::uint8_t* data, std::size_t size, std::size_t index) {
    if (!m_thread.joinable()) {
        m_sha.Update(data, size);
        if (index != kNoBuffer) Give(index);
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_tasks.push_back({data, size, index});
    m_changed.notify_all();
}

void HashThread::HashCopy(const std::uint8_t* data, std::size_t size) {
    if (!m_thread.joinable()) {
        m_sha.Update(data, size);
        return;
    }
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, kChunk);
        std::size_t index = 0;
        // Waits while no buffer is free, so a fast writer cannot queue without limit.
        std::uint8_t* buffer = Take(index);
        std::memcpy(buffer, data, n);
        Hash(buffer, n, index);
        data += n;
        size -= n;
    }
}

Sha256::Digest HashThread::Finish() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_finish = true;
            m_changed.notify_all();
        }
        m_thread.join();
    }
    return m_sha.Finish();
}

void HashThread::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_abandon || m_finish || !m_tasks.empty(); });
        // With m_finish set, queued tasks still run first; m_abandon leaves them unhashed.
        if (m_abandon || m_tasks.empty()) return;
        const Task task = m_tasks.front();
        m_tasks.pop_front();
        // Hashing happens outside the lock so that others can take and queue buffers meanwhile; a
        // single worker keeps the order.
        hold.unlock();
        m_sha.Update(task.data, task.size);
        hold.lock();
        if (task.index != kNoBuffer) m_free.push_back(task.index);
        m_changed.notify_all();
    }
}
