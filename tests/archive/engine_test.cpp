// The engine object: index, path functions, workspace, auxiliary step.
#include <gtest/gtest.h>

#include "archive/game_file_operation.h"
#include "archive/workspace.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "tests/support/archive_builder.h"

using PackFileOperation::GameFileOperation;
using Header = GameFileOperation::FileHeader;

namespace {
// Members are initialised in order, so `libraries`, `counters` and `cell` exist before `op`; the
// comma expression sets the cell pointer before the engine gets the counters. No zlib or decoder
// is loaded, so only steps that need neither can be tested with it.
struct Engine {
    PatchLibraries libraries;
    ProgressCounters counters;
    std::uint32_t cell = 0;
    GameFileOperation op{libraries, (counters.pCurrent = &cell, counters)};
};
}  // namespace

TEST(Index, LoadReplacesAndLaterDuplicateWins) {
    ScratchFolder dir;
    Engine e;
    EXPECT_EQ(e.op.Lookup(1), nullptr) << "lookup before any load";

    TestArchive a;
    a.entries = {{0x10, Bytes(5, 1)}, {0x20, Bytes(6, 2)}, {0x10, Bytes(7, 3)}};
    WriteFileBytes(L"a.rcf", a.Build());
    TestArchive b;
    b.entries = {{0x30, Bytes(1, 4)}};
    WriteFileBytes(L"b.rcf", b.Build());

    std::vector<Header> records;
    ASSERT_EQ(e.op.ReadFileHeaders(records, L"a.rcf"), 1);
    ASSERT_EQ(records.size(), 3u);
    // The index holds pointers into the caller's vector, not copies. The vector keeps all three
    // records, duplicates included, and must neither move nor shrink while lookups are in use.
    EXPECT_EQ(e.op.Lookup(0x10), &records[2]) << "the later record of an id wins";
    EXPECT_EQ(e.op.Lookup(0x20), &records[1]);
    EXPECT_EQ(e.op.Lookup(0x99), nullptr);

    // `records` itself is passed to the failing load; the copy only remembers its size.
    std::vector<Header> kept = records;
    EXPECT_EQ(e.op.ReadFileHeaders(records, L"missing.rcf"), 0);
    EXPECT_EQ(records.size(), kept.size()) << "a failed load leaves buffer and index as they were";
    EXPECT_EQ(e.op.Lookup(0x20), &records[1]);

    std::vector<Header> second;
    ASSERT_EQ(e.op.ReadFileHeaders(second, L"b.rcf"), 1);
    EXPECT_EQ(e.op.Lookup(0x10), nullptr) << "a second load replaces every association";
    EXPECT_EQ(e.op.Lookup(0x30), &second[0]);
}

// The count is at 56; the first record has its id, offset and size at 60, 64 and 68. Sums need
// more than 32 bits: 60 + 12 x 0xFFFFFFFF wraps to 48, which would seem to fit an 80-byte file.
// Size 11 runs one byte past the 10 bytes of data, and offset 60 points at the record itself.
TEST(Index, EmptyAndUnsoundDirectories) {
    ScratchFolder dir;
    Engine e;
    std::vector<Header> records;
    struct Case {
        const char* what;
        Bytes file;
        int result;
    } cases[] = {
        {"empty file: no entries", Bytes{}, 1},
        {"56 bytes: no count bytes", Bytes(56, 0xFF), 1},
        {"count 0", [] { TestArchive t; return t.Build(); }(), 1},
        {"count whose directory does not fit", [] { Bytes b(80, 0); PutU32(b, 56, 1000000); return b; }(), 0},
        {"count near 2^32", [] { Bytes b(80, 0); PutU32(b, 56, 0xFFFFFFFF); return b; }(), 0},
        {"record past the end", [] { TestArchive t; t.entries = {{1, Bytes(10, 1)}}; Bytes b = t.Build(); PutU32(b, 68, 11); return b; }(), 0},
        {"offset + size beyond 32 bits", [] { TestArchive t; t.entries = {{1, Bytes(10, 1)}}; Bytes b = t.Build(); PutU32(b, 68, 0xFFFFFFFF); return b; }(), 0},
        {"record inside the directory", [] { TestArchive t; t.entries = {{1, Bytes(10, 1)}}; Bytes b = t.Build(); PutU32(b, 64, 60); return b; }(), 0},
    };
    for (const auto& c : cases) {
        WriteFileBytes(L"x.rcf", c.file);
        EXPECT_EQ(e.op.ReadFileHeaders(records, L"x.rcf"), c.result) << c.what;
        // After a refusal the vector may hold an earlier load's records, so it is checked on
        // success only.
        if (c.result == 1) {
            EXPECT_TRUE(records.empty()) << c.what;
        }
        EXPECT_EQ(ReadFileBytes(L"x.rcf"), c.file) << c.what;
    }
}

TEST(Paths, BaseNameExtensionAndEntryIds) {
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* ext;
    } names[] = {
        {L"0001ABCD.compress", L"0001ABCD", L"compress"},
        {L"patch\\art\\a.b.compress", L"a.b", L"compress"},
        {L"noext", L"noext", L""},
        {L".compress", L"", L"compress"},
        {L"dir.d\\file", L"file", L""},
        {L"x.", L"x", L""},
    };
    // The name starts after the last backslash and splits at its last dot: `a.b.compress` gives
    // `a.b` and `compress`, while the dot in `dir.d` belongs to a folder and does not count.
    for (const auto& c : names) {
        EXPECT_EQ(GameFileOperation::GetFileBaseName(c.path), c.base) << ToUtf8(c.path);
        EXPECT_EQ(GameFileOperation::GetFileExtension(c.path), c.ext) << ToUtf8(c.path);
    }
    // 300 characters are cut to 255 rather than refused.
    EXPECT_EQ(GameFileOperation::GetFileBaseName(CString(std::wstring(300, L'a'))).GetLength(), 255);

    // Names are read as hexadecimal up to the first other character, with or without 0x. The value
    // decides overflow, not the digit count: `123456789` exceeds 32 bits and becomes 0xFFFFFFFF,
    // while the ten digits of `00000000FF` give 0xFF. A name without digits gives 0, the same as a
    // real id 0.
    struct Id {
        const wchar_t* name;
        std::uint32_t id;
    } ids[] = {
        {L"0001abcd", 0x0001ABCD}, {L"0001ABCD", 0x0001ABCD}, {L"0001ABCD.dds", 0x0001ABCD},
        {L"0x1F", 0x1F},           {L"0xZ", 0},                {L"zz", 0},
        {L"", 0},                  {L"123456789", 0xFFFFFFFF}, {L"FFFFFFFF", 0xFFFFFFFF},
        {L"00000000FF", 0xFF},
    };
    for (const auto& c : ids) EXPECT_EQ(GameFileOperation::ParseEntryId(c.name), c.id) << ToUtf8(c.name);
}

TEST(Workspace, CountFilesAndRemoval) {
    ScratchFolder dir;
    MakeFolder(L"p\\sub1");
    MakeFolder(L"p\\sub2");
    for (const wchar_t* f : {L"p\\a", L"p\\b.compress", L"p\\c"}) WriteFileBytes(f, Bytes{1});
    EXPECT_EQ(GameFileOperation::CountFiles(L"p"), 3u);
    EXPECT_EQ(GameFileOperation::CountFiles(L"missing"), 0u);
    EXPECT_EQ(GameFileOperation::CountFiles(L"p\\sub1"), 0u);

    {
        Engine e;  // never touched the workspace: deletes nothing
    }
    MakeFolder(L"temp\\keep");
    WriteFileBytes(L"temp\\0001ABCD", Bytes{1});
    WriteFileBytes(L"temp\\x.old", Bytes{1});
    WriteFileBytes(L"temp\\locked", Bytes{1});
    {
        CFile holder;  // a file another program holds open
        ASSERT_TRUE(holder.Open(L"temp\\locked", CFile::modeReadWrite | CFile::shareExclusive));
        // Declared after `holder`, so it is destroyed first, while the file is still open.
        Engine e;
        // Destruction while a file is held must not throw.
    }
#ifdef _WIN32
    EXPECT_TRUE(PathExists(L"temp\\locked")) << "a file another program holds open stays";
#else
    EXPECT_FALSE(PathExists(L"temp\\locked")) << "a POSIX lock does not stop a delete";
#endif
    EXPECT_FALSE(PathExists(L"temp\\0001ABCD"));
    EXPECT_FALSE(PathExists(L"temp\\x.old"));
    EXPECT_TRUE(PathExists(L"temp\\keep")) << "a subfolder survives, and so does temp";

    // Once the subfolder and the held file are gone, the next engine finds nothing to keep and
    // removes `temp` itself.
    RemoveTree(L"temp\\keep");
    DeleteFileQuietly(L"temp\\locked");
    {
        Engine e;
    }
    EXPECT_FALSE(PathExists(L"temp"));
}

TEST(Probe, TotalsAndResults) {
    ScratchFolder dir;
    MakeFolder(L"game");
    MakeFolder(L"patch\\00woi\\folder");
    for (int i = 0; i < 7; ++i) WriteFileBytes(CString::Formatted(L"patch\\00woi\\f%d", i), Bytes{1});
    WriteFileBytes(L"game\\00woi.rcf", Bytes{});
    TestArchive t;
    for (std::uint32_t i = 0; i < 120; ++i) t.entries.push_back({i, Bytes(3, 1)});
    const Bytes woi1 = t.Build();
    WriteFileBytes(L"game\\01woi.rcf", woi1);

    Engine e;
    // An arbitrary mark that shows whether a probe writes to the current count.
    e.cell = 77;
    // The result 0 stands for both an empty and a missing archive; the archive with 120 entries
    // gives 1.
    EXPECT_EQ(e.op.ProbeArchive(L"game", L"00woi"), 0) << "an empty file is an archive without entries";
    EXPECT_EQ(e.counters.nTotal.load(), 7u) << "files of the patch folder, not its subfolder";
    EXPECT_EQ(ReadFileBytes(L"game\\00woi.rcf").size(), 0u);
    EXPECT_EQ(e.op.ProbeArchive(L"game", L"01woi"), 1);
    EXPECT_EQ(e.counters.nTotal.load(), 0u) << "no patch folder: total 0";
    EXPECT_EQ(ReadFileBytes(L"game\\01woi.rcf"), woi1);
    EXPECT_EQ(e.op.ProbeArchive(L"game", L"02woi"), 0) << "missing archive";
    EXPECT_EQ(e.cell, 77u) << "the current count is not changed";
}

// The run's workspace: "temp" when free, never a folder that is not the
// run's, an interrupted run's reclaimed, a private one when the
// distribution folder cannot hold it.
TEST(Workspace, OwnFolderOnly) {
    using PackFileOperation::Workspace;
    ScratchFolder dir;
    {
        Workspace w;
        ASSERT_TRUE(w.Acquire());
        EXPECT_EQ(w.Path(), L"temp");
        WriteFileBytes(L"temp\\00000001", Bytes{1});
        Workspace live;  // another run's, held now
        // `temp` is in use by `w`, so the second workspace moves on to the next name.
        ASSERT_TRUE(live.Acquire());
        EXPECT_EQ(live.Path(), L"temp2");
    }
    EXPECT_FALSE(PathExists(L"temp")) << "released: files and folder gone";
    EXPECT_FALSE(PathExists(L"temp2"));

    MakeFolder(L"temp\\saves");  // a player's folder
    WriteFileBytes(L"temp\\save1.dat", Bytes{7});
    MakeFolder(L"temp2");  // left by an interrupted run
    // The lock file marks the folder as a run's own, and as nobody holds it the folder may be
    // emptied and reused. `temp` above has no such file, so it is passed over with its contents.
    WriteFileBytes(L"temp2\\setup-workspace.lock", Bytes{});
    WriteFileBytes(L"temp2\\0000ABCD", Bytes{1, 2});
    {
        Workspace w;
        ASSERT_TRUE(w.Acquire());
        EXPECT_EQ(w.Path(), L"temp2");
        EXPECT_FALSE(PathExists(L"temp2\\0000ABCD")) << "emptied before use";
    }
    EXPECT_EQ(ReadFileBytes(L"temp\\save1.dat"), Bytes{7});
    EXPECT_TRUE(PathExists(L"temp\\saves"));
    EXPECT_FALSE(PathExists(L"temp2"));

    // A distribution folder that cannot hold it (here: not there at all).
    Workspace w;
    ASSERT_TRUE(w.Acquire(L"no such folder"));
    EXPECT_EQ(w.Path().str().find(L"no such folder"), std::wstring::npos) << ToUtf8(w.Path());
    EXPECT_TRUE(FolderExists(w.Path()));
    const CString privateFolder = w.Path();
    // Released by hand so that the removal can be checked before the object goes out of scope.
    w.Release();
    EXPECT_FALSE(FolderExists(privateFolder));
}
