// The restore patch: made from what a rebuild kept, it gives the original
// back from the rebuilt file, through our decoder and through xdelta3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "framework/fs.h"
#include "framework/process.h"
#include "patchset/decode_check.h"
#include "patchset/restore_patch.h"
#include "tests/support/demo.h"
#include "tests/support/scratch.h"

namespace {

using PackFileOperation::KeptRanges;

// Text-like bytes: words of a small vocabulary (LZMA packs them well).
Bytes Words(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    static const char* const kWords[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet ", "archive ", "entry ", "的 ", "文本 "};
    Bytes out;
    while (out.size() < size) {
        const char* w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t size) { return Bytes(b.begin() + at, b.begin() + at + size); }

struct Made {
    DecodeCheck check;
    std::uint64_t patchSize;
};

// Writes the two files, makes the restore patch and verifies it.
Made MakeAndVerify(const Bytes& original, const Bytes& rebuilt, const KeptRanges& kept) {
    WriteFileBytes(L"original", original);
    WriteFileBytes(L"rebuilt", rebuilt);
    DeleteFileQuietly(L"restore.patch");  // made new each time
    MakeRestorePatch(L"original", rebuilt.size(), kept, L"restore.patch");
    FileDigest digest;
    const DecodeCheck check = VerifyRestorePatch(L"rebuilt", L"restore.patch", L"original", nullptr, &digest);
    EXPECT_EQ(CheckDecodeOnTwoThreads(L"rebuilt", L"restore.patch", L"original"), check);
    if (check == DecodeCheck::matches) {
        Sha256 sha;
        sha.Update(original.data(), original.size());
        EXPECT_EQ(digest, (FileDigest{original.size(), sha.Finish()}));
    }
    return {check, ReadFileBytes(L"restore.patch").size()};
}

}  // namespace

TEST(RestorePatchTest, GivesTheOriginalBackFromWhatTheRebuildKept) {
    const Bytes a = Pattern(300000, 1), b = Words(200000, 2), c = Pattern(90000, 3), d = Words(5000, 4);
    const Bytes zeros(700, 0);
    struct Case {
        const char* what;
        Bytes original, rebuilt;
        KeptRanges kept;
    };
    std::vector<Case> cases;
    {
        Case k{"nothing kept: all added", Concat({a, b}), Concat({c}), {}};
        cases.push_back(k);
    }
    {
        Case k{"everything kept in place", Concat({a, b}), Concat({a, b}), {}};
        k.kept.Add(0, 0, a.size() + b.size());
        cases.push_back(k);
    }
    {
        // Blocks reordered, one replaced, padding and a tail only in the original.
        Case k{"blocks moved, one replaced", Concat({a, zeros, b, c, d}), Concat({d, b, Words(1000, 9), a}), {}};
        k.kept.Add(0, d.size() + b.size() + 1000, a.size());
        k.kept.Add(a.size() + zeros.size(), d.size(), b.size());
        k.kept.Add(a.size() + zeros.size() + b.size() + c.size(), 0, d.size());
        cases.push_back(k);
    }
    {
        // The same original bytes kept twice, and ranges that overlap: the
        // copies that reach furthest are taken.
        Case k{"overlapping ranges", Concat({a, b}), Concat({a, Slice(a, 1000, 50000), b}), {}};
        k.kept.Add(1000, a.size(), 50000);
        k.kept.Add(0, 0, 20000);
        k.kept.Add(10000, 10000, a.size() - 10000);
        k.kept.Add(a.size(), a.size() + 50000, b.size());
        cases.push_back(k);
    }
    {
        // Ranges past either file and copies too short to be worth one are
        // carried as added data.
        Case k{"ranges out of bounds and tiny ones", Concat({a, d}), Concat({d, a}), {}};
        k.kept.Add(a.size(), 0, 10);
        k.kept.Add(0, d.size(), a.size() + 99999);
        k.kept.Add(a.size() + d.size() + 5, 0, 100);
        k.kept.Add(0, a.size() + d.size() + 1, 100);
        cases.push_back(k);
    }
    {
        Case k{"an empty original", Bytes(), Concat({a}), {}};
        cases.push_back(k);
    }
    for (const Case& k : cases) {
        ScratchFolder dir;
        const Made made = MakeAndVerify(k.original, k.rebuilt, k.kept);
        EXPECT_EQ(made.check, DecodeCheck::matches) << k.what;
    }
}

TEST(RestorePatchTest, WindowsReachAcrossTheWholeRebuiltFile) {
    // 24 MiB in 64 blocks, kept in reverse order: every window of the patch
    // copies from both ends of the rebuilt file.
    ScratchFolder dir;
    const std::size_t block = 384 << 10, blocks = 64;
    const Bytes original = Pattern(block * blocks, 7);
    Bytes rebuilt;
    KeptRanges kept;
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t from = (blocks - 1 - i) * block;
        kept.Add(from, rebuilt.size(), block / 2);
        rebuilt.insert(rebuilt.end(), original.begin() + from, original.begin() + from + block);
    }
    const Made made = MakeAndVerify(original, rebuilt, kept);
    EXPECT_EQ(made.check, DecodeCheck::matches);
    // Half of each block is added: random bytes stay as they are.
    EXPECT_LT(made.patchSize, original.size() / 2 + original.size() / 50);
}

TEST(RestorePatchTest, VerifiedOnTwoThreadsEveryByteCounts) {
    // Two windows: the first is compared on one thread, the second on the
    // other, which reads the first's sections but runs none of it.
    ScratchFolder dir;
    const std::size_t size = kRestoreWindow + kRestoreWindow / 2, split = kRestoreWindow;
    const Bytes original = Concat({Words(size / 2, 3), Pattern(size - size / 2, 4)});
    const Bytes rebuilt = Slice(original, 0, size / 4);
    KeptRanges kept;
    kept.Add(0, 0, size / 4);
    ASSERT_EQ(MakeAndVerify(original, rebuilt, kept).check, DecodeCheck::matches);
    struct Case {
        const char* what;
        std::size_t at;    // the byte changed, or the new length
        bool cut;          // the file cut (or grown) to `at` bytes instead
    };
    const Case cases[] = {
        {"a byte of the first window", 1000, false},
        {"the last byte of the first window", split - 1, false},
        {"the first byte of the second window", split, false},
        {"the last byte", size - 1, false},
        {"one byte short", size - 1, true},
        {"one byte more", size + 1, true},
        {"only the first window", split, true},
    };
    for (const Case& k : cases) {
        Bytes changed = original;
        if (k.cut)
            changed.resize(k.at, 0x5A);
        else
            changed[k.at] ^= 0x01;
        WriteFileBytes(L"changed", changed);
        EXPECT_EQ(CheckDecodeOnTwoThreads(L"rebuilt", L"restore.patch", L"changed"), DecodeCheck::differs) << k.what;
    }
    EXPECT_EQ(CheckDecodeOnTwoThreads(L"rebuilt", L"restore.patch", L"missing"), DecodeCheck::unreadable);
    WriteFileBytes(L"damaged.patch", Slice(ReadFileBytes(L"restore.patch"), 0, 4096));
    EXPECT_EQ(CheckDecodeOnTwoThreads(L"rebuilt", L"damaged.patch", L"original"), DecodeCheck::damagedPatch);
}

TEST(RestorePatchTest, AddedTextIsCompressedAndRandomBytesAreNot) {
    ScratchFolder dir;
    const Bytes text = Words(4 << 20, 5), random = Pattern(4 << 20, 6), kept = Pattern(1 << 20, 8);
    KeptRanges ranges;
    ranges.Add(0, 0, kept.size());
    const Made withText = MakeAndVerify(Concat({kept, text}), kept, ranges);
    EXPECT_EQ(withText.check, DecodeCheck::matches);
    EXPECT_LT(withText.patchSize, text.size() / 3);
    const Made withRandom = MakeAndVerify(Concat({kept, random}), kept, ranges);
    EXPECT_EQ(withRandom.check, DecodeCheck::matches);
    EXPECT_LT(withRandom.patchSize, random.size() + random.size() / 100);
}

TEST(RestorePatchTest, AWrongKeptRangeFailsVerification) {
    // What protects the player: a restore patch that does not give the
    // original is never taken for one.
    ScratchFolder dir;
    const Bytes a = Pattern(100000, 1), b = Pattern(100000, 2);
    KeptRanges kept;
    kept.Add(0, 0, 100000);  // the rebuilt file holds b there, not a
    EXPECT_EQ(MakeAndVerify(Concat({a}), Concat({b}), kept).check, DecodeCheck::differs);
}

TEST(RestorePatchTest, DeltaArchivesOfTheDemo) {
    // The forward patch's copies, walked with our reader, are all the
    // restore patch needs; it is a fraction of the archive.
    const CString demo = DemoFolder();
    if (demo.IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixture generates it)";
    ScratchFolder dir;
    for (const wchar_t* name : {L"00audio", L"01audio", L"movies"}) {
        const CString original = demo + L"\\game\\" + name + L".rcf";
        const CString rebuilt = demo + L"\\expected\\" + name + L".rcf";
        KeptRanges kept;
        ASSERT_TRUE(KeptByDeltaPatch(demo + L"\\dist\\patch\\" + name + L".patch", kept)) << ToUtf8(name);
        EXPECT_FALSE(kept.Empty());
        const Bytes rebuiltBytes = ReadFileBytes(rebuilt);
        DeleteFileQuietly(L"restore.patch");  // made new each time
        MakeRestorePatch(original, rebuiltBytes.size(), kept, L"restore.patch");
        EXPECT_EQ(VerifyRestorePatch(rebuilt, L"restore.patch", original), DecodeCheck::matches) << ToUtf8(name);
        EXPECT_LT(ReadFileBytes(L"restore.patch").size(), rebuiltBytes.size() / 4) << ToUtf8(name);
    }
    // A patch that is not one cannot be walked.
    WriteFileBytes(L"junk.patch", Pattern(1000, 3));
    KeptRanges none;
    EXPECT_FALSE(KeptByDeltaPatch(L"junk.patch", none));
}

TEST(RestorePatchTest, Xdelta3DecodesIt) {
#ifdef _WIN32
    GTEST_SKIP() << "needs the xdelta3 program (native runs only)";
#else
    if (FindProgram(L"xdelta3").IsEmpty()) GTEST_SKIP() << "xdelta3 is not installed";
    ScratchFolder dir;
    const Bytes a = Pattern(3 << 20, 1), b = Words(2 << 20, 2), c = Pattern(9 << 20, 3);
    KeptRanges kept;
    kept.Add(0, c.size(), a.size());
    ASSERT_EQ(MakeAndVerify(Concat({a, b}), Concat({c, a}), kept).check, DecodeCheck::matches);
    const ProcessOutcome run = RunProgram(L"xdelta3", {L"-d", L"-f", L"-s", L"rebuilt", L"restore.patch", L"out"});
    ASSERT_EQ(run.status, ProcessOutcome::exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(L"out"), Concat({a, b}));
#endif
}
