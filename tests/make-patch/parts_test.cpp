// The parts make-patch's speed rests on: the job runner, reading through a
// window, and the one pass over both art archives. They need no encoder, so
// they run natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/entry_reader.h"
#include "make-patch/art_diff.h"
#include "make-patch/encoder.h"
#include "make-patch/job_runner.h"
#include "make-patch/window_reader.h"
#include "patchset/manifest.h"
#include "tests/support/archive_builder.h"
#include "tests/support/scratch.h"

namespace {

using mp::JobRunner;

TEST(JobRunnerTest, JobsAddJobsWhichRunByRankThenInOrder) {
    JobRunner jobs(1);
    std::vector<std::string> ran;
    auto job = [&](const char* name) { return [&ran, name](unsigned) { ran.push_back(name); }; };
    jobs.Add(2, job("c1"));
    jobs.Add(0, [&](unsigned) {
        ran.push_back("a");
        jobs.Add(3, job("d"));
        jobs.Add(1, job("b1"));
        jobs.Add(1, job("b2"));
    });
    jobs.Add(2, job("c2"));
    jobs.Run();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b1", "b2", "c1", "c2", "d"}));
}

TEST(JobRunnerTest, EveryJobRunsOnceOnEveryThreadCount) {
    for (unsigned threads : {1u, 2u, 5u}) {
        JobRunner jobs(threads);
        std::atomic<int> count{0};
        std::atomic<bool> badWorker{false};
        // A tree of jobs: each adds two more, down to depth 6 (127 jobs).
        std::function<void(int)> add = [&](int depth) {
            jobs.Add(depth, [&, depth](unsigned worker) {
                if (worker >= jobs.Threads()) badWorker = true;
                ++count;
                if (depth < 6) {
                    add(depth + 1);
                    add(depth + 1);
                }
            });
        };
        add(0);
        jobs.Run();
        EXPECT_EQ(count.load(), 127) << threads;
        EXPECT_FALSE(badWorker.load()) << threads;
    }
}

TEST(JobRunnerTest, TheFirstFailureIsRethrownAndWaitingJobsAreSkipped) {
    JobRunner jobs(1);
    bool later = false;
    jobs.Add(0, [&](unsigned) {
        jobs.Add(0, [&](unsigned) { later = true; });
        throw std::runtime_error("first");
    });
    jobs.Add(1, [&](unsigned) { later = true; });
    try {
        jobs.Run();
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_FALSE(later);
}

TEST(WindowReaderTest, PartsInOrderOutOfOrderAndPastTheEnd) {
    ScratchFolder dir;
    const Bytes file = Pattern((1u << 20) + 100, 3);
    WriteFileBytes(L"f", file);
    mp::WindowReader reader(L"f", 64u << 10);
    ASSERT_EQ(reader.Length(), file.size());
    const struct {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint64_t ahead;
    } parts[] = {
        {0, 100, 100},                       // the start
        {356, 65536, 65536},                 // on in order past the window: a whole window
        {70000, 1000, 1000},                 // inside it
        {900000, 10, 50000},                 // elsewhere: only what is asked ahead
        {900020, 40000, 40000},              // inside what was read ahead
        {5, 7, 7},                           // back to the start
        {file.size() - 65536, 65536, 65536}, // a whole window up to the end
        {file.size() - 1, 1, 1},
        {file.size(), 0, 0},                 // nothing, at the end
    };
    for (const auto& p : parts) {
        const std::uint8_t* got = reader.Get(p.offset, p.size, p.ahead);
        EXPECT_TRUE(std::equal(got, got + p.size, file.begin() + static_cast<std::ptrdiff_t>(p.offset)))
            << p.offset << " + " << p.size;
    }
    EXPECT_THROW(reader.Get(file.size() - 10, 11, 11), CFileException);
    EXPECT_THROW(reader.Get(0, (64u << 10) + 1, 0), CFileException);
    EXPECT_THROW(mp::WindowReader(L"missing"), CFileException);
}

// Both archives' entries, the changed ones marked, laid out three ways in
// the translated archive: the original's data order, the directory order
// with padding between blocks (as the installer lays it), and reversed.
TEST(ScanArtArchivesTest, FindsEveryChangedEntryAndHashesTheOriginal) {
    TestArchive original;
    const Bytes big = Pattern((3u << 20) + 5, 1);  // spans several of the pass's chunks
    original.entries = {{0x10, big},          {0x20, Pattern(2u << 20, 2)}, {0x30, {}},
                        {0x40, {}},           {0x50, Pattern(300, 5)},      {0x60, Pattern(40, 6)},
                        {0x70, Pattern(77, 7)}, {0x60, Pattern(40, 6)},     {0x80, Pattern(1000, 8)}};
    original.dataOrder = {4, 0, 8, 2, 6, 1, 7, 3, 5};
    original.tail = Pattern(33, 9);

    TestArchive translated = original;
    translated.entries[0].data.back() ^= 1;        // the last byte of a long entry
    translated.entries[3].data = Bytes{1, 2, 3};   // empty before
    translated.entries[4].data[0] ^= 1;            // the first byte
    translated.entries[8].data.resize(999);        // shorter
    const std::vector<std::uint32_t> expected = {0x10, 0x40, 0x50, 0x80};

    const struct {
        const char* layout;
        std::vector<std::size_t> order;
        std::uint32_t gap;
    } layouts[] = {
        {"the original's order", original.dataOrder, 0},
        {"directory order, padded", {}, 300},
        {"reversed", {5, 3, 7, 1, 6, 2, 8, 0, 4}, 0},
    };
    for (const auto& l : layouts) {
        ScratchFolder dir;
        translated.dataOrder = l.order;
        translated.gapBetweenEntries = l.gap;
        WriteFileBytes(L"orig.rcf", original.Build());
        WriteFileBytes(L"tran.rcf", translated.Build());
        PackFileOperation::ArchiveReader a, b;
        ASSERT_TRUE(a.Open(L"orig.rcf"));
        ASSERT_TRUE(b.Open(L"tran.rcf"));
        const mp::ArtLayout layout = mp::CheckArtLayout(a, b);
        EXPECT_EQ(layout.entries, 9u);
        EXPECT_EQ(layout.compared.size(), 8u);  // the last record of each id

        std::vector<std::uint32_t> changed;
        std::uint64_t progress = 0;
        const FileDigest digest = mp::ScanArtArchives(
            a, b, layout, [&](const mp::ArtChange& c) { changed.push_back(c.id); }, [&](std::uint64_t n) { progress = n; });
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(changed, expected) << l.layout;
        FileDigest whole;
        ASSERT_TRUE(DigestFile(L"orig.rcf", whole));
        EXPECT_EQ(digest, whole) << l.layout;
        EXPECT_EQ(progress, whole.size) << l.layout;
    }
}

}  // namespace

// The option sets make-patch runs xdelta3 with: the defaults first and as
// earlier releases ran them (so that no patch grows), the strong sets with
// the whole source in view and without xdelta3's own LZMA.
TEST(CandidateOptionsTest, DefaultsFirstAsBeforeThenTheStrongSets) {
    const auto labels = [](std::uint64_t source, std::uint64_t target, bool entry, bool fast) {
        std::string out;
        for (const mp::EncoderOptions& o : mp::CandidateOptions(source, target, entry, fast)) {
            out += "[";
            for (const CString& a : o.arguments) out += ToUtf8(a) + " ";
            out += o.defaults ? "defaults]" : "]";
        }
        return out;
    };
    const std::uint64_t MiB = 1u << 20;
    const struct {
        std::uint64_t source, target;
        bool entry, fast;
        const char* sets;
    } cases[] = {
        {24 * MiB, 24 * MiB, false, true, "[defaults]"},
        {24 * MiB, 24 * MiB, false, false,
         "[defaults][-9 -N -B 33554432 -S none ][-9 -I 0 -B 33554432 -S none ]"},
        {100 * MiB, 90 * MiB, false, false,
         "[defaults][-B 134217728 -S none ][-9 -N -B 134217728 -S none ][-9 -I 0 -B 134217728 -S none ]"},
        {5 * 1024 * MiB, 5 * 1024 * MiB, false, false,  // xdelta3's window goes up to 2 GiB
         "[defaults][-B 2147483648 -S none ][-9 -N -B 2147483648 -S none ][-9 -I 0 -B 2147483648 -S none ]"},
        {300000, 320000, true, true, "[-B 524288 defaults]"},
        {300000, 320000, true, false, "[-B 524288 defaults][-9 -N -B 524288 -S none ]"},
        {300000, 2 * MiB, true, false, "[-B 524288 defaults][-9 -N -B 524288 -S none ][-9 -I 0 -B 524288 -S none ]"},
        {3 * MiB, 3 * MiB, true, false, "[-B 4194304 defaults][-9 -N -B 4194304 -S none ][-9 -I 0 -B 4194304 -S none ]"},
        {80 * MiB, 80 * MiB, true, true, "[defaults]"},  // past 64 MiB an entry too gets xdelta3's own window
    };
    for (const auto& c : cases) EXPECT_EQ(labels(c.source, c.target, c.entry, c.fast), c.sets) << c.sets;
}
