// CFile::FlushWhileWriting: the flushes beside the writes. Linux only (it
// is nothing elsewhere); this program stands in for the C library's
// fdatasync, which only those flushes call, so that one can fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "tests/support/scratch.h"

#ifdef __linux__
#include <dlfcn.h>

namespace {
std::atomic<int> g_flushes{0};    // fdatasync calls
std::atomic<int> g_failWith{0};   // the error they give, when not 0
std::atomic<bool> g_slow{false};  // each takes 200 ms
std::atomic<int> g_ended{0};      // fdatasync calls that have returned
}  // namespace

extern "C" int fdatasync(int fd) {
    ++g_flushes;
    struct Ending {
        ~Ending() { ++g_ended; }
    } ending;
    if (g_slow) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (const int error = g_failWith.load()) {
        errno = error;
        return -1;
    }
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
    return real ? real(fd) : 0;
}

// Writes `megabytes` MiB in 1 MiB writes, each its own byte value.
static void WriteMegabytes(CFile& f, int megabytes) {
    Bytes chunk(1u << 20);
    for (int i = 0; i < megabytes; ++i) {
        std::fill(chunk.begin(), chunk.end(), static_cast<std::uint8_t>(i));
        f.Write(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    }
}

TEST(FlushWhileWriting, FlushesBesideTheWritesAndAFailureThereIsThrownByFlush) {
    ScratchFolder dir;
    struct Case {
        const char* what;
        bool asked;
        int failWith;
        int megabytes;
    } cases[] = {
        {"asked for, 130 MiB", true, 0, 130},
        {"asked for, a flush beside the writes fails", true, EIO, 70},
        {"asked for, under 64 MiB: none beside", true, EIO, 60},
        {"not asked for", false, EIO, 70},
    };
    for (const Case& c : cases) {
        g_flushes = 0;
        g_failWith = c.failWith;
        CFile f;
        ASSERT_TRUE(f.Open(L"big.bin", CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive)) << c.what;
        if (c.asked) f.FlushWhileWriting();
        WriteMegabytes(f, c.megabytes);
        bool thrown = false;
        try {
            f.Flush();
        } catch (const CFileException& e) {
            thrown = true;
            EXPECT_EQ(e.m_strFileName, L"big.bin") << c.what;
        }
        const bool beside = c.asked && c.megabytes >= 64;
        EXPECT_EQ(g_flushes.load() > 0, beside) << c.what;
        EXPECT_EQ(thrown, beside && c.failWith != 0) << c.what << ": the error the final fsync no longer reports";
        f.Close();
        g_failWith = 0;
        ASSERT_TRUE(f.Open(L"big.bin", CFile::modeRead)) << c.what;
        ASSERT_EQ(f.GetLength(), static_cast<std::uint64_t>(c.megabytes) << 20) << c.what;
        for (int i = 0; i < c.megabytes; ++i) {
            std::uint8_t first = 0xFF;
            f.Seek(static_cast<std::int64_t>(i) << 20, CFile::begin);
            ASSERT_EQ(f.Read(&first, 1), 1u) << c.what;
            ASSERT_EQ(first, static_cast<std::uint8_t>(i)) << c.what << ": MiB " << i;
        }
        f.Close();
        CFile::Remove(L"big.bin");
    }
}

// Closed, aborted or opened again while a flush runs: each waits for it
// first, so that it never reaches a descriptor the file gave up.
TEST(FlushWhileWriting, EveryWayToLetTheFileGoWaitsForTheFlush) {
    ScratchFolder dir;
    g_slow = true;
    for (const char* way : {"Close", "Abort", "Open", "the destructor"}) {
        g_flushes = g_ended = 0;
        {
            CFile f;
            ASSERT_TRUE(f.Open(L"big.bin", CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
            f.FlushWhileWriting();
            WriteMegabytes(f, 65);
            const std::string w = way;
            if (w == "Close") f.Close();
            if (w == "Abort") f.Abort();
            if (w == "Open") {
                EXPECT_TRUE(f.Open(L"big.bin", CFile::modeRead));
            }
            if (w != "the destructor") {
                EXPECT_EQ(g_ended.load(), 1) << way << " waits for the flush started beside the writes";
            }
        }
        EXPECT_EQ(g_flushes.load(), 1) << way;
        EXPECT_EQ(g_ended.load(), 1) << way;
        CFile::Remove(L"big.bin");
    }
    g_slow = false;
}
#else
TEST(FlushWhileWriting, LinuxOnly) { GTEST_SKIP() << "FlushWhileWriting does nothing on this system"; }
#endif
