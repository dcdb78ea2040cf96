// Writing the workspace back into "art.rcf".
#include <gtest/gtest.h>

#include <functional>

#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "tests/support/archive_builder.h"

using PackFileOperation::GameFileOperation;

namespace {

// Gives each test an empty game folder and workspace. The scratch folder is the first member, so
// it exists before the constructor body makes the relative folders and goes last.
struct Fixture {
    ScratchFolder dir;
    PatchLibraries libraries;
    ProgressCounters counters;
    std::uint32_t cell = 0;

    Fixture() {
        counters.pCurrent = &cell;
        MakeFolder(L"game");
        MakeFolder(L"temp");
    }
    void Workspace(const std::vector<std::pair<const wchar_t*, Bytes>>& files) {
        for (const auto& f : files) WriteFileBytes(CString(L"temp\\") + f.first, f.second);
    }
    // Each call makes its own engine, whose destructor empties the workspace on return, so the
    // files must be laid out again before a second call. `n` is the record count the archive is
    // expected to hold, not the number of workspace files.
    int Assemble(std::uint32_t n) {
        GameFileOperation op(libraries, counters);
        return op.AssembleArchive(n, L"game");
    }
    Bytes Art() { return ReadFileBytes(L"game\\art.rcf"); }
};

}  // namespace

TEST(Assemble, WorkedLayoutHeaderGapAndTailKept) {
    Fixture f;
    TestArchive t;
    t.entries = {{0xA, Bytes(10, 1)}, {0xB, Bytes(20, 2)}, {0xC, Bytes(30, 3)}};
    t.firstDataOffset = 4096;
    t.tail = Pattern(3000, 5);
    const Bytes before = t.Build();
    WriteFileBytes(L"game\\art.rcf", before);
    // Listing order is the upper-cased name order: 0000000A, 0000000B, 0000000C.
    const Bytes a = Pattern(300, 1), b = Pattern(512, 2);
    f.Workspace({{L"0000000a", a}, {L"0000000B", b}, {L"0000000C", {}}});

    ASSERT_EQ(f.Assemble(3), 1);
    const Bytes after = f.Art();
    // A block is the size rounded down to a multiple of 256, plus 256: 300 takes 512, 512 takes
    // 768 and 0 takes 256. From 4096 that gives 4608, then 5376, and the last block ends at 5632.
    EXPECT_EQ(ReadRecords(after), (std::vector<Record>{{0xA, 4096, 300}, {0xB, 4608, 512}, {0xC, 5376, 0}}));
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 60), Bytes(before.begin(), before.begin() + 60)) << "header and count";
    // Three 12-byte records after the 60 bytes of header and count end at 96; only they may change
    // before the first data.
    EXPECT_EQ(Bytes(after.begin() + 96, after.begin() + 4096), Bytes(before.begin() + 96, before.begin() + 4096)) << "gap";
    EXPECT_EQ(EntryData(after, {0xA, 4096, 300}), a);
    EXPECT_EQ(Bytes(after.begin() + 4396, after.begin() + 4608), Bytes(212, 0)) << "zero fill to 512";
    EXPECT_EQ(Bytes(after.begin() + 5376, after.begin() + 5632), Bytes(256, 0)) << "an empty entry takes 256 zero bytes";
    ASSERT_EQ(after.size(), before.size()) << "never shortened";
    // Writing stops at 5632, so whatever the old file held from there stays at its position, even
    // though the old entries ended far earlier.
    EXPECT_EQ(Bytes(after.begin() + 5632, after.end()), Bytes(before.begin() + 5632, before.end())) << "old tail kept";
    EXPECT_EQ(f.cell, 3u);
    EXPECT_FALSE(PathExists(L"game\\art.rcf.new"));
}

TEST(Assemble, BlockLengthsGrowthAndSmallestOffset) {
    // `block` is what the first entry should occupy. An exact multiple of 256 still gets a further
    // 256 zero bytes, hence 512 for 256.
    struct Case {
        std::size_t size;
        std::uint32_t block;
    } cases[] = {{0, 256}, {1, 256}, {255, 256}, {256, 512}, {300, 512}, {512, 768}};
    for (const auto& c : cases) {
        Fixture f;
        TestArchive t;
        // Back to back, data in reverse directory order: the first record's offset is not the smallest.
        t.entries = {{1, Bytes(c.size, 1)}, {2, Bytes(7, 2)}};
        // Entry 2's 7 bytes come first and entry 1 follows them; a layout starting at the first
        // record's offset would begin 7 bytes too late.
        t.dataOrder = {1, 0};
        std::vector<std::uint32_t> offsets;
        const Bytes before = t.Build(&offsets);
        ASSERT_LT(offsets[1], offsets[0]);
        WriteFileBytes(L"game\\art.rcf", before);
        f.Workspace({{L"00000001", Bytes(c.size, 1)}, {L"00000002", Bytes(7, 2)}});
        ASSERT_EQ(f.Assemble(2), 1);
        const Bytes after = f.Art();
        const auto r = ReadRecords(after);
        EXPECT_EQ(r[0], (Record{1, offsets[1], static_cast<std::uint32_t>(c.size)})) << c.size;
        EXPECT_EQ(r[1], (Record{2, offsets[1] + c.block, 7})) << c.size;
        // With 300 bytes, the old data ends 307 bytes after the smallest offset and the new data
        // 768 after it: 512 for entry 1, 256 for entry 2.
        EXPECT_EQ(after.size(), offsets[1] + c.block + 256) << "back-to-back entries grow by the zero fill";
    }
}

TEST(Assemble, SharedIdsSkippedFilesAndSpecialCases) {
    Fixture f;
    TestArchive t;
    // Three records but two ids, and three workspace files of which one matches no record: the 3
    // passed to Assemble counts records, the 3 in the cell counts files.
    t.entries = {{5, Bytes(40, 1)}, {6, Bytes(40, 2)}, {5, Bytes(40, 3)}};
    const Bytes before = t.Build();
    WriteFileBytes(L"game\\art.rcf", before);
    f.Workspace({{L"00000005", Pattern(100, 1)}, {L"00000006", Pattern(10, 2)}, {L"00000099", Bytes(5, 9)}});
    ASSERT_EQ(f.Assemble(3), 1);
    const auto r = ReadRecords(f.Art());
    EXPECT_EQ(r[0].offset, r[2].offset) << "records that share an id point at its one block";
    EXPECT_EQ(r[0].size, 100u);
    EXPECT_EQ(EntryData(f.Art(), r[0]), Pattern(100, 1));
    EXPECT_EQ(f.cell, 3u) << "a file no record has is skipped, and counted";
    for (const auto& rec : r) EXPECT_NE(rec.size, 5u);
}

TEST(Assemble, FailuresLeaveTheArchiveByteIdentical) {
    struct Case {
        const char* what;
        // Runs after the archive is written, in the scratch folder of that case; it adds or
        // removes what makes the rebuild fail.
        std::function<void()> arrange;
        std::uint32_t n;
    } cases[] = {
        {"a record gets no block", [] { WriteFileBytes(L"temp\\00000001", Bytes(9, 1)); }, 2},
        {"count changed since the merge read it", [] {
             // Both records have their file here, so the mismatch between 3 and the stored count
             // of 2 is the only cause of failure.
             WriteFileBytes(L"temp\\00000001", Bytes(9, 1));
             WriteFileBytes(L"temp\\00000002", Bytes(9, 1));
         }, 3},
        {"missing archive", [] { CFile::Remove(L"game\\art.rcf"); }, 2},
    };
    for (const auto& c : cases) {
        Fixture f;
        TestArchive t;
        t.entries = {{1, Bytes(40, 1)}, {2, Bytes(40, 2)}};
        const Bytes before = t.Build();
        WriteFileBytes(L"game\\art.rcf", before);
        c.arrange();
        EXPECT_EQ(f.Assemble(c.n), 0) << c.what;
        if (PathExists(L"game\\art.rcf")) {
            EXPECT_EQ(f.Art(), before) << c.what;
        }
        EXPECT_FALSE(PathExists(L"game\\art.rcf.new")) << c.what;
    }
}

TEST(Assemble, WorkspaceFileThatCannotBeOpenedMidway) {
    Fixture f;
    TestArchive t;
    for (std::uint32_t i = 1; i <= 5; ++i) t.entries.push_back({i, Pattern(1000, i)});
    const Bytes before = t.Build();
    WriteFileBytes(L"game\\art.rcf", before);
    for (std::uint32_t i = 1; i <= 5; ++i) WriteFileBytes(CString::Formatted(L"temp\\%08X", i), Pattern(5000, i));
    CFile holder;  // another program holds the fourth file
    ASSERT_TRUE(holder.Open(L"temp\\00000004", CFile::modeReadWrite | CFile::shareExclusive));
    EXPECT_EQ(f.Assemble(5), 0);
    EXPECT_EQ(f.Art(), before);
    EXPECT_FALSE(PathExists(L"game\\art.rcf.new"));
    // An exclusively held file could not be rewritten when the workspace is laid out again below.
    holder.Close();
    // A file at the new archive's name is not the engine's to cut: the
    // rebuild is refused and the file left (the run removes its own leftovers
    // before, and stops at a name it did not make).
    // (The engine's destructor removed the workspace: lay it out again.)
    MakeFolder(L"temp");
    for (std::uint32_t i = 1; i <= 5; ++i) WriteFileBytes(CString::Formatted(L"temp\\%08X", i), Pattern(5000, i));
    WriteFileBytes(L"game\\art.rcf.new", Bytes(77, 7));
    EXPECT_EQ(f.Assemble(5), 0);
    EXPECT_EQ(ReadFileBytes(L"game\\art.rcf.new"), Bytes(77, 7));
    EXPECT_EQ(f.Art(), before);
    CFile::Remove(L"game\\art.rcf.new");
    MakeFolder(L"temp");
    for (std::uint32_t i = 1; i <= 5; ++i) WriteFileBytes(CString::Formatted(L"temp\\%08X", i), Pattern(5000, i));
    EXPECT_EQ(f.Assemble(5), 1);
    EXPECT_FALSE(PathExists(L"game\\art.rcf.new"));
}

TEST(Assemble, ArchiveWithoutEntriesStaysAsItIs) {
    Fixture f;
    TestArchive t;
    t.tail = Pattern(100, 3);
    const Bytes before = t.Build();
    WriteFileBytes(L"game\\art.rcf", before);
    // This file has no record to belong to. It must not be added to the archive, and the run still
    // counts as a success.
    f.Workspace({{L"00000001", Bytes(5, 1)}});
    EXPECT_EQ(f.Assemble(0), 1);
    EXPECT_EQ(f.Art(), before);
}
