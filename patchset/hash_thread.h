#pragma once
// A SHA-256 taken on a thread of its own, fed in order from read buffers it
// lends out, so that the thread that reads or writes the bytes does not also
// hash them; inline when that thread cannot be started (or is not wanted).
// Memory: kBuffers buffers of kChunk bytes.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/rebuilt_bytes.h"
#include "patchset/manifest.h"
#include "patchset/sha256.h"

class HashThread {
public:
    static constexpr std::uint32_t kChunk = 1u << 20;
    static constexpr std::size_t kBuffers = 8;
    static constexpr std::size_t kNoBuffer = ~std::size_t{0};

    explicit HashThread(bool ownThread = true);
    ~HashThread();  // abandons what is not hashed yet
    HashThread(const HashThread&) = delete;
    HashThread& operator=(const HashThread&) = delete;

    // A free buffer of kChunk bytes; waits for one.
    std::uint8_t* Take(std::size_t& index);
    // A buffer back unused.
    void Give(std::size_t index);
    // The next `size` bytes, at `data` in buffer `index` (which comes back
    // once hashed), or, with kNoBuffer, in memory that outlives this object.
    void Hash(const std::uint8_t* data, std::size_t size, std::size_t index);
    // `size` bytes copied into buffers, then hashed.
    void HashCopy(const std::uint8_t* data, std::size_t size);
    // Waits for everything given; the object takes nothing more after it.
    Sha256::Digest Finish();

private:
    struct Task {
        const std::uint8_t* data;
        std::size_t size;
        std::size_t index;
    };
    void Run();

    std::vector<std::unique_ptr<std::uint8_t[]>> m_buffers;
    std::vector<std::size_t> m_free;
    std::deque<Task> m_tasks;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_finish = false, m_abandon = false;
    Sha256 m_sha;  // the thread's alone until it is joined
    std::thread m_thread;
};

// The rebuilt archive's size and SHA-256, taken on a thread of its own from
// what the engine writes (archive/rebuilt_bytes.h), in the buffers it reads
// into: no read of the new file.
class RebuiltHash final : public PackFileOperation::RebuiltBytes {
public:
    std::uint8_t* Take(std::size_t& index) override { return m_sha.Take(index); }
    std::uint32_t Chunk() const override { return HashThread::kChunk; }
    void Give(std::size_t index) override { m_sha.Give(index); }
    void Written(const std::uint8_t* data, std::size_t size, std::size_t index) override {
        m_size += size;
        m_sha.Hash(data, size, index);
    }
    void WrittenCopy(const std::uint8_t* data, std::size_t size) override {
        m_size += size;
        m_sha.HashCopy(data, size);
    }
    // Once the engine has written the last byte; nothing more is taken.
    FileDigest Digest() { return {m_size, m_sha.Finish()}; }

private:
    HashThread m_sha;
    std::uint64_t m_size = 0;
};
