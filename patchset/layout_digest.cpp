#include "patchset/layout_digest.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/cfile.h"

using PackFileOperation::LayoutPiece;

namespace {

constexpr unsigned kRead = CFile::modeRead | CFile::shareDenyWrite;
constexpr std::uint32_t kChunk = 1u << 20;
constexpr std::size_t kBuffers = 8;  // read ahead of the new digest's thread
constexpr std::size_t kNoBuffer = ~std::size_t{0};
const std::uint8_t kZeros[4096] = {};

void Open(CFile& file, const CString& path) {
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, kRead, &why)) throw why;
}

// The new archive's SHA-256, fed its bytes in order from read buffers it
// lends out: on a thread of its own, so that the reader can hash the old
// archive meanwhile; inline when that thread cannot be started.
class LayoutHasher {
public:
    explicit LayoutHasher(bool ownThread) : m_buffers(kBuffers) {
        for (std::size_t i = 0; i < kBuffers; ++i) {
            m_buffers[i].reset(new std::uint8_t[kChunk]);
            m_free.push_back(i);
        }
        if (!ownThread) return;
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~LayoutHasher() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_abandon = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
    }
    LayoutHasher(const LayoutHasher&) = delete;
    LayoutHasher& operator=(const LayoutHasher&) = delete;

    // A free buffer of kChunk bytes; waits for one.
    std::uint8_t* Take(std::size_t& index) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return !m_free.empty(); });
        index = m_free.back();
        m_free.pop_back();
        return m_buffers[index].get();
    }
    // A buffer back unused.
    void Give(std::size_t index) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_free.push_back(index);
        m_changed.notify_all();
    }
    // The next `size` bytes of the new archive, at `data` in buffer `index`
    // (which comes back to the pool once hashed), or, with kNoBuffer, in
    // memory that outlives this object.
    void Hash(const std::uint8_t* data, std::size_t size, std::size_t index) {
        if (!m_thread.joinable()) {
            m_sha.Update(data, size);
            if (index != kNoBuffer) Give(index);
            return;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_tasks.push_back({data, size, index});
        m_changed.notify_all();
    }
    Sha256::Digest Finish() {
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

private:
    struct Task {
        const std::uint8_t* data;
        std::size_t size;
        std::size_t index;
    };

    void Run() {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_changed.wait(hold, [this] { return m_abandon || m_finish || !m_tasks.empty(); });
            if (m_abandon || m_tasks.empty()) return;
            const Task task = m_tasks.front();
            m_tasks.pop_front();
            hold.unlock();
            m_sha.Update(task.data, task.size);
            hold.lock();
            if (task.index != kNoBuffer) m_free.push_back(task.index);
            m_changed.notify_all();
        }
    }

    std::vector<std::unique_ptr<std::uint8_t[]>> m_buffers;
    std::vector<std::size_t> m_free;
    std::deque<Task> m_tasks;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_finish = false, m_abandon = false;
    Sha256 m_sha;  // the thread's alone until it is joined
    std::thread m_thread;
};

// Reads [from, to) of `file`: all of it into `original` when given, the
// bytes from `layoutFrom` on into the new digest.
void ReadRange(CFile& file, std::uint64_t from, std::uint64_t to, std::uint64_t layoutFrom, Sha256* original,
               LayoutHasher& layout) {
    if (from >= to) return;
    file.Seek(static_cast<std::int64_t>(from), CFile::begin);
    while (from < to) {
        std::size_t index = 0;
        std::uint8_t* buffer = layout.Take(index);
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(to - from, kChunk));
        if (file.Read(buffer, want) != want) {
            layout.Give(index);
            throw CFileException(CFileException::endOfFile, 0, file.GetFilePath());
        }
        if (original) original->Update(buffer, want);
        if (from + want > layoutFrom) {
            const std::uint64_t skip = layoutFrom > from ? layoutFrom - from : 0;
            layout.Hash(buffer + skip, static_cast<std::size_t>(want - skip), index);
        } else {
            layout.Give(index);
        }
        from += want;
    }
}

// The bytes of the old archive that one front-to-back read would take
// again for the layout: its ranges that lie before one taken earlier.
std::uint64_t ReadAgain(const PackFileOperation::RebuiltLayout& layout) {
    std::uint64_t cursor = 0, again = 0;
    for (const LayoutPiece& p : layout.pieces) {
        if (p.from != LayoutPiece::From::original) continue;
        if (p.offset >= cursor)
            cursor = p.offset + p.length;
        else
            again += p.length;
    }
    return again;
}

// The layout in another order than the old archive's: the two digests on
// two threads, each reading what it hashes.
FileDigest DigestApart(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath, FileDigest& originalDigest) {
    bool read = false;
    std::exception_ptr failure;
    const auto digestOriginal = [&]() noexcept {
        try {
            read = DigestFile(originalPath, originalDigest);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread apart;
    try {
        apart = std::thread(digestOriginal);
    } catch (const std::system_error&) {
        digestOriginal();
    }
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable()) thread.join();
        }
    } join{apart};
    const FileDigest digest = DigestOfLayout(layout, originalPath);
    if (apart.joinable()) apart.join();
    if (failure) std::rethrow_exception(failure);
    if (!read) throw CFileException(CFileException::genericException, 0, originalPath);
    return digest;
}

}  // namespace

FileDigest DigestOfLayout(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath,
                          FileDigest* originalDigest) {
    CFile original;
    Open(original, originalPath);
    const std::uint64_t originalSize = original.GetLength();
    if (originalDigest && ReadAgain(layout) > originalSize / 4) return DigestApart(layout, originalPath, *originalDigest);
    Sha256 originalSha;
    Sha256* const both = originalDigest ? &originalSha : nullptr;
    std::uint64_t cursor = 0;  // where the old archive's own digest has got to
    LayoutHasher sha(originalDigest != nullptr);
    std::uint64_t total = 0;
    for (const LayoutPiece& p : layout.pieces) {
        switch (p.from) {
        case LayoutPiece::From::original:
            if (both && p.offset >= cursor) {
                ReadRange(original, cursor, p.offset + p.length, p.offset, both, sha);
                cursor = p.offset + p.length;
            } else {
                ReadRange(original, p.offset, p.offset + p.length, p.offset, nullptr, sha);
            }
            break;
        case LayoutPiece::From::file: {
            CFile file;
            Open(file, p.file);
            ReadRange(file, 0, p.length, 0, nullptr, sha);
            break;
        }
        case LayoutPiece::From::zeros:
            for (std::uint64_t left = p.length; left > 0;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
                sha.Hash(kZeros, n, kNoBuffer);
                left -= n;
            }
            break;
        case LayoutPiece::From::directory: sha.Hash(layout.directory.data(), static_cast<std::size_t>(p.length), kNoBuffer); break;
        }
        total += p.length;
    }
    if (both) {
        ReadRange(original, cursor, originalSize, originalSize, both, sha);
        *originalDigest = {originalSize, originalSha.Finish()};
    }
    return {total, sha.Finish()};
}
