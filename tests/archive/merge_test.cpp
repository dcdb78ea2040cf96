// The art merge, with the real zlib and a stand-in decoder: target = patch
// bytes followed by the source bytes; a patch starting with "FAIL" fails
// after writing a partial target.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "tests/support/archive_builder.h"

using PackFileOperation::GameFileOperation;
using PackFileOperation::Outcome;
using PackFileOperation::StepResult;

namespace {

// Reads a whole file through the narrow paths the decoder interface uses. A file that cannot be
// opened gives no bytes, so a missing source shows up as a target without old content.
Bytes ReadAnsi(const char* path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path, "rb")) {
        // An int, so that the byte 0xFF stays distinct from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    return out;
}

// The engine passes backslash paths; fopen on POSIX needs slashes.
std::string Native(const char* path) {
    std::string p = path;
#ifndef _WIN32
    for (char& c : p)
        if (c == '\\') c = '/';
#endif
    return p;
}

// Globals because the decoder is a plain C function without a context argument. They are
// unguarded, and no run in these tests has more than one delta patch, so no two decodes overlap.
int g_decodeCalls = 0;
std::vector<CString> g_workspaceAtDecode;  // the workspace's files when the decoder last ran

extern "C" int StandInDecode(const char* source, const char* patch, const char* target) {
    ++g_decodeCalls;
    // Listed before the target is opened, so the target's name is not among the files recorded.
    std::vector<FolderItem> items;
    ListFolder(L"temp", items);
    g_workspaceAtDecode.clear();
    for (const FolderItem& item : items) g_workspaceAtDecode.push_back(item.name);
    const Bytes src = ReadAnsi(Native(source).c_str());
    const Bytes pat = ReadAnsi(Native(patch).c_str());
    std::FILE* out = std::fopen(Native(target).c_str(), "wb");
    if (!out) return 3;
    // The failing branch still leaves the patch bytes in the target, so the engine must go by the
    // non-zero result and not by the file's existence.
    const bool fail = pat.size() >= 4 && std::string(pat.begin(), pat.begin() + 4) == "FAIL";
    std::fwrite(pat.data(), 1, pat.size(), out);
    if (!fail) std::fwrite(src.data(), 1, src.size(), out);
    std::fclose(out);
    return fail ? 7 : 0;
}

// Fits zlib's call to the type of the engine's function table. `*dl` is the room in the buffer on
// entry and the bytes produced on return, so it is written back whatever the result.
extern "C" int ZUncompress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
    uLongf n = *dl;
    int r = uncompress(d, &n, s, sl);
    *dl = n;
    return r;
}
extern "C" int ZCompress2(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl, int level) {
    uLongf n = *dl;
    int r = compress2(d, &n, s, sl, level);
    *dl = n;
    return r;
}
extern "C" unsigned long ZBound(unsigned long n) { return compressBound(n); }

// Level 9 has to match the engine's own level, because a test compares packed entries byte for
// byte. The buffer starts at the worst-case size and is cut to what was produced.
Bytes Zlib(const Bytes& content) {
    uLongf n = compressBound(static_cast<uLong>(content.size()));
    Bytes out(n);
    compress2(out.data(), &n, content.data(), static_cast<uLong>(content.size()), 9);
    out.resize(n);
    return out;
}

// A compressed entry's stored bytes: 8 kept bytes, the length, 4 kept bytes, zlib.
Bytes Compressed(const Bytes& content, std::uint8_t fill) {
    // All 16 bytes get the fill and 8 to 11 are then overwritten with the length, so a changed
    // kept byte is easy to tell from the rest.
    Bytes b(16, fill);
    PutU32(b, 8, static_cast<std::uint32_t>(content.size()));
    const Bytes z = Zlib(content);
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

// `length` must be the exact unpacked size: too small fails the zlib call, too large fails the
// comparison of `n`.
Bytes Unzlib(const Bytes& stored, std::size_t length) {
    Bytes out(length);
    uLongf n = static_cast<uLongf>(length);
    EXPECT_EQ(uncompress(out.data(), &n, stored.data() + 16, static_cast<uLong>(stored.size() - 16)), Z_OK);
    EXPECT_EQ(n, length);
    return out;
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

struct Fixture {
    ScratchFolder dir;
    PatchLibraries libraries;
    ProgressCounters counters;
    std::uint32_t cell = 0;

    Fixture() {
        libraries.uncompress = ZUncompress;
        libraries.compress2 = ZCompress2;
        libraries.compressBound = ZBound;
        libraries.decode = StandInDecode;
        counters.pCurrent = &cell;
        MakeFolder(L"game");
        MakeFolder(L"patch\\art");
        g_decodeCalls = 0;
    }
    // The engine lives only for the call, so its destructor has removed the workspace when the
    // result is looked at. The result is 1 when merged, 0 when the merge failed and -1 when the
    // archive could not be opened or its directory is damaged.
    int Merge() {
        GameFileOperation op(libraries, counters);
        return op.MergeArtArchive(L"game");
    }
    StepResult MergeWithOutcome() {
        GameFileOperation op(libraries, counters);
        return op.MergeArt(L"game");
    }
    Bytes Art() { return ReadFileBytes(L"game\\art.rcf"); }
};

const Bytes kOldContent = Pattern(3000, 1);

// Data order and the 13-byte gaps differ from what a rebuild writes, so a re-laid archive cannot
// equal the old one by chance. The second and fourth entries are not compressed: one is long
// enough but no zlib stream, the other at 10 bytes is shorter than the 16 bytes before one. The
// failure cases count on both.
TestArchive SampleArchive() {
    TestArchive t;
    t.entries = {
        {0x0001ABCD, Compressed(kOldContent, 0x11)},
        {0x00000002, Pattern(700, 2)},
        {0x00000003, Compressed(Pattern(100, 3), 0x33)},
        {0x000000FF, Pattern(10, 4)},
    };
    t.dataOrder = {2, 0, 3, 1};
    t.gapBetweenEntries = 13;
    t.firstDataOffset = 1000;
    t.tail = Pattern(50, 9);
    return t;
}

}  // namespace

TEST(Merge, PlainDeltaAndCompressedReplacements) {
    Fixture f;
    const Bytes before = SampleArchive().Build();
    WriteFileBytes(L"game\\art.rcf", before);
    const Bytes plain = Pattern(400, 7), plainForCompressed = Pattern(99, 8);
    WriteFileBytes(L"patch\\art\\00000002", plain);
    WriteFileBytes(L"patch\\art\\00000003", plainForCompressed);
    WriteFileBytes(L"patch\\art\\0001ABCD.compress", Text("NEW:"));
    WriteFileBytes(L"patch\\art\\000000FF.COMPRESS", Text("plain, other case"));
    MakeFolder(L"patch\\art\\sub");
    WriteFileBytes(L"patch\\art\\sub\\00000002", Bytes(5, 5));

    ASSERT_EQ(f.Merge(), 1);
    // Four entries at two units and four patch files at ten make 48; the cell ends at 49.
    EXPECT_EQ(f.counters.nTotal.load(), 2u * 4 + 10u * 4) << "subfolders are not counted";
    // One unit per entry out, ten per patch file, one per workspace file written
    // back: the copy "000000FF.COMPRESS" is a fifth workspace file.
    EXPECT_EQ(f.cell, f.counters.nTotal.load() + 1);
    EXPECT_EQ(g_decodeCalls, 1);

    const Bytes after = f.Art();
    const auto r = ReadRecords(after);
    ASSERT_EQ(r.size(), 4u);
    Bytes patched = Text("NEW:");
    patched.insert(patched.end(), kOldContent.begin(), kOldContent.end());
    const Bytes stored = EntryData(after, r[0]);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), Bytes(8, 0x11)) << "bytes 0..7 carried over";
    EXPECT_EQ(GetU32(stored, 8), patched.size()) << "the new content's length";
    EXPECT_EQ(Bytes(stored.begin() + 12, stored.begin() + 16), Bytes(4, 0x11)) << "bytes 12..15 carried over";
    EXPECT_EQ(Unzlib(stored, patched.size()), patched);
    EXPECT_EQ(stored, Compressed(patched, 0x11)) << "packed with compress2 at level 9";

    EXPECT_EQ(EntryData(after, r[1]), plain);
    EXPECT_EQ(EntryData(after, r[2]), plainForCompressed) << "a plain file is never compressed";
    EXPECT_EQ(EntryData(after, r[3]), Text("plain, other case")) << "COMPRESS in other case is a plain file";

    EXPECT_EQ(Bytes(after.begin(), after.begin() + 60), Bytes(before.begin(), before.begin() + 60));
    EXPECT_EQ(ReadFileBytes(L"patch\\art\\0001ABCD.compress"), Text("NEW:")) << "patch files are never changed";
    EXPECT_EQ(ReadFileBytes(L"patch\\art\\00000002"), plain);
    EXPECT_FALSE(PathExists(L"temp")) << "the workspace is gone with the engine";
}

TEST(Merge, WithoutPatchSetTheArchiveIsReLaid) {
    Fixture f;
    RemoveTree(L"patch");
    const TestArchive t = SampleArchive();
    WriteFileBytes(L"game\\art.rcf", t.Build());
    ASSERT_EQ(f.Merge(), 1);
    EXPECT_EQ(f.counters.nTotal.load(), 8u);
    EXPECT_EQ(f.cell, 8u);
    const Bytes after = f.Art();
    const auto r = ReadRecords(after);
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].id, t.entries[i].id);
        EXPECT_EQ(EntryData(after, r[i]), t.entries[i].data);
        // Listing order puts 00000002 first, at 1000; its 700 bytes take 768, so 00000003 starts
        // at 1768. The smallest old offset stays the base, and each block is a multiple of 256
        // long.
        EXPECT_EQ((r[i].offset - 1000) % 256, 0u);
    }
}

TEST(Merge, TotalForThousandEntriesAndFivePatchFiles) {
    Fixture f;
    TestArchive t;
    for (std::uint32_t i = 0; i < 1000; ++i) t.entries.push_back({i, Bytes(1, static_cast<std::uint8_t>(i))});
    WriteFileBytes(L"game\\art.rcf", t.Build());
    // Ids 0, 7, 14, 21 and 28 all belong to entries, so each copy takes the place of an entry's
    // file and none is extra: 2 x 1000 + 5 x 10 = 2050 for both total and count.
    for (int i = 0; i < 5; ++i) WriteFileBytes(CString::Formatted(L"patch\\art\\%08X", i * 7), Bytes(2, 1));
    MakeFolder(L"patch\\art\\folder");
    ASSERT_EQ(f.Merge(), 1);
    EXPECT_EQ(f.counters.nTotal.load(), 2050u);
    EXPECT_EQ(f.cell, 2050u);
}

TEST(Merge, FailuresLeaveArtRcfByteIdentical) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int result;
        Outcome outcome;
        CFileException::Cause cause;  // with Outcome::notOpened
    } cases[] = {
        {"delta patch for an entry that does not exist",
         [] { WriteFileBytes(L"patch\\art\\00000077.compress", Text("NEW:")); }, 0, Outcome::notMerged, CFileException::none},
        {"the decoder fails", [] { WriteFileBytes(L"patch\\art\\0001ABCD.compress", Text("FAIL")); }, 0, Outcome::notMerged,
         CFileException::none},
        {"delta patch for an entry that is not compressed (too short)",
         [] { WriteFileBytes(L"patch\\art\\000000FF.compress", Text("NEW:")); }, 0, Outcome::notMerged, CFileException::none},
        {"delta patch for an entry whose zlib stream is corrupt",
         [] { WriteFileBytes(L"patch\\art\\00000002.compress", Text("NEW:")); }, 0, Outcome::notMerged, CFileException::none},
        {"a delta patch named only .compress", [] { WriteFileBytes(L"patch\\art\\.compress", Text("NEW:")); }, 0,
         Outcome::notMerged, CFileException::none},
        {"missing archive", [] { CFile::Remove(L"game\\art.rcf"); }, -1, Outcome::notOpened, CFileException::fileNotFound},
        {"directory that does not fit", [] {
             Bytes b = ReadFileBytes(L"game\\art.rcf");
             // 100000 records would need 1,200,000 bytes of directory, far more than the sample
             // archive has.
             PutU32(b, 56, 100000);
             WriteFileBytes(L"game\\art.rcf", b);
         }, -1, Outcome::directoryDamaged, CFileException::none},
        {"archive held by another program", [] {}, -1, Outcome::notOpened, CFileException::sharingViolation},
    };
    for (const auto& c : cases) {
        Fixture f;
        WriteFileBytes(L"game\\art.rcf", SampleArchive().Build());
        WriteFileBytes(L"patch\\art\\00000002", Pattern(400, 7));  // a good patch listed first
        c.arrange();
        const bool exists = PathExists(L"game\\art.rcf");
        // Taken after `arrange`, so a case that damages the archive is compared with its damaged
        // form, and before the exclusive open, which would block the read.
        const Bytes before = exists ? f.Art() : Bytes{};
        CFile holder;
        // The handle must stay open through both runs, which a lambda's local could not do.
        if (std::string(c.what) == "archive held by another program") {
            ASSERT_TRUE(holder.Open(L"game\\art.rcf", CFile::modeReadWrite | CFile::shareExclusive));
        }
        EXPECT_EQ(f.Merge(), c.result) << c.what;
        // The same run again, for the outcome and the cause it carries.
        const StepResult outcome = f.MergeWithOutcome();
        EXPECT_EQ(outcome.outcome, c.outcome) << c.what;
        if (c.outcome == Outcome::notOpened) {
            EXPECT_EQ(outcome.error.m_cause, c.cause) << c.what;
            EXPECT_EQ(outcome.error.m_strFileName, L"game\\art.rcf") << c.what;
        }
        // Lets go of the archive before it is read back for the comparison.
        holder.Abort();
        if (exists) {
            EXPECT_EQ(f.Art(), before) << c.what;
        }
        EXPECT_FALSE(PathExists(L"game\\art.rcf.new")) << c.what;
        EXPECT_FALSE(PathExists(L"temp")) << c.what;
    }
}

// A workspace in a folder whose paths the decoder cannot be given (the
// system's temporary folder under a user name the code page lacks, or a long
// one) is named as such: it is not a patch set that does not fit the game.
TEST(Merge, AWorkspaceWhosePathsTheDecoderCannotTakeIsNamed) {
    Fixture f;
    WriteFileBytes(L"game\\art.rcf", SampleArchive().Build());
    WriteFileBytes(L"patch\\art\\0001ABCD.compress", Text("NEW:"));
    const Bytes before = f.Art();
#ifdef _WIN32
    const CString workspace = f.dir.Path() + L"\\\x0E01\x0E32\x0E23";  // Thai: not in the code page
#else
    // Each part stays within the usual limit for a file name, while the whole path is over 260
    // characters.
    const CString workspace =
        f.dir.Path() + L"\\" + CString(std::wstring(120, L'w')) + L"\\" + CString(std::wstring(140, L'w'));
#endif
    MakeFolder(workspace);
    GameFileOperation op(f.libraries, f.counters);
    op.UseWorkspace(workspace);
    const StepResult result = op.MergeArt(L"game");
    EXPECT_EQ(result.outcome, Outcome::workspaceUnconvertible);
    EXPECT_EQ(result.error.m_strFileName, workspace);
    EXPECT_EQ(f.Art(), before);
    EXPECT_EQ(g_decodeCalls, 0);
}

TEST(Merge, StaleWorkspaceFilesNeverReachTheArchive) {
    Fixture f;
    const TestArchive t = SampleArchive();
    WriteFileBytes(L"game\\art.rcf", t.Build());
    MakeFolder(L"temp");
    // The name's leading digits read as id 2, so the extension would not keep it out; the
    // workspace has to be emptied before the merge uses it.
    WriteFileBytes(L"temp\\00000002.dds", Bytes(64, 0xEE));  // would replace entry 2 if it took part
    ASSERT_EQ(f.Merge(), 1);
    const Bytes after = f.Art();
    EXPECT_EQ(EntryData(after, ReadRecords(after)[1]), t.entries[1].data);
}

TEST(Merge, TheWorkspaceHoldsOnlyWhatThePatchSetPrepares) {
    Fixture f;
    TestArchive t;
    // Only ids 7 and 999 (0x3E7) get a plain patch; the other 998 must reach the new archive
    // without a file in the workspace.
    for (std::uint32_t i = 0; i < 1000; ++i) t.entries.push_back({i, Pattern(50 + i % 300, i)});
    t.entries.push_back({0xFFFFFFF0, Compressed(kOldContent, 0x22)});
    const Bytes before = t.Build();
    WriteFileBytes(L"game\\art.rcf", before);
    WriteFileBytes(L"patch\\art\\00000007", Pattern(10, 1));
    WriteFileBytes(L"patch\\art\\000003E7", Pattern(20, 2));
    WriteFileBytes(L"patch\\art\\extra.txt", Pattern(30, 3));
    WriteFileBytes(L"patch\\art\\FFFFFFF0.compress", Text("NEW:"));  // listed last

    ASSERT_EQ(f.Merge(), 1);
    // Entries are merged side by side, so the plain copies may or may not be
    // there yet when the delta patch is decoded; nothing else ever is.
    const std::vector<CString> allowed{L"00000007", L"000003E7", L"extra.txt", L"FFFFFFF0.old"};
    // The two checks go together: the old content must be there, since the decoder reads it, and
    // nothing outside the list may be.
    EXPECT_NE(std::find(g_workspaceAtDecode.begin(), g_workspaceAtDecode.end(), CString(L"FFFFFFF0.old")),
              g_workspaceAtDecode.end());
    for (const CString& name : g_workspaceAtDecode)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
            << ToUtf8(name) << ": only the plain copies and the delta patch's old content, not the other 998 entries";
    const Bytes after = f.Art();
    const auto r = ReadRecords(after);
    EXPECT_EQ(EntryData(after, r[7]), Pattern(10, 1));
    EXPECT_EQ(EntryData(after, r[999]), Pattern(20, 2));
    EXPECT_EQ(EntryData(after, r[500]), t.entries[500].data);
    // 2002 for the 1001 entries, 40 for the four patch files and 1 for the extra copy: 2043.
    EXPECT_EQ(f.cell, 2u * 1001 + 10 * 4 + 1) << "one unit for extra.txt, which no record takes";
}

// Blocks on both sides of the size from which the kernel copies, and enough
// of them to fill the gathering buffer several times: each lands where the
// layout says, with its zero fill, whatever path it took.
TEST(Merge, BlocksOfEverySizeLandWhereTheLayoutSays) {
    Fixture f;
    RemoveTree(L"patch");
    // 131072 bytes; the list has one size just below it, one equal and one just above, beside
    // empty, tiny and multi-megabyte entries.
    const std::size_t kDirect = 128u << 10;
    const std::vector<std::size_t> sizes = {0, 255, 256, kDirect - 1, kDirect, kDirect + 1, 1u << 20, (1u << 20) - 100,
                                            3u << 20, 70000, 70000, 70000, 70000, 70000, 70000, 70000, 70000, 70000,
                                            70000, 70000, 70000, 70000, 70000, 70000, 70000, 1, 2u << 20};
    TestArchive t;
    // Ids in reverse data order, so the blocks come from all over the archive.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        t.entries.push_back({static_cast<std::uint32_t>(1000 - i), Pattern(sizes[i], static_cast<std::uint32_t>(i))});
    t.gapBetweenEntries = 7;
    t.firstDataOffset = 5000;
    WriteFileBytes(L"game\\art.rcf", t.Build());

    ASSERT_EQ(f.Merge(), 1);
    const Bytes after = f.Art();
    const auto r = ReadRecords(after);
    std::uint64_t position = 5000;
    // The last size has the lowest id and so comes first: 2 MiB plus 256 from 5000 puts the 1-byte
    // entry at 2102408, and its 256 bytes put the next at 2102664.
    for (std::size_t k = sizes.size(); k-- > 0;) {  // listing order: ascending ids
        const std::uint64_t block = (sizes[k] & ~std::size_t{0xFF}) + 256;
        EXPECT_EQ(r[k].offset, position) << k;
        EXPECT_EQ(EntryData(after, r[k]), t.entries[k].data) << k;
        // For 70000 bytes the block is 70144, so the last 144 bytes are zeros.
        EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(position + sizes[k]),
                        after.begin() + static_cast<std::ptrdiff_t>(position + block)),
                  Bytes(block - sizes[k], 0))
            << k;
        position += block;
    }
}

// Workspace names and entries' names are one file when the file system
// says so: Windows ignores case, POSIX does not.
TEST(Merge, NamesThatDifferInCaseFollowTheFileSystem) {
    {
        Fixture f;
        const TestArchive t = SampleArchive();
        WriteFileBytes(L"game\\art.rcf", t.Build());
        // Both spellings read as id 0xFF, so the file replaces that entry on either system; what
        // differs is whether the count includes a second workspace file: 18 or 19.
        WriteFileBytes(L"patch\\art\\000000ff", Pattern(33, 5));
        ASSERT_EQ(f.Merge(), 1);
        const Bytes after = f.Art();
        const auto r = ReadRecords(after);
        EXPECT_EQ(EntryData(after, r[3]), Pattern(33, 5)) << "the plain file, as the one file or as the later listed";
#ifdef _WIN32
        EXPECT_EQ(f.cell, 2u * 4 + 10) << "one workspace file for 000000FF";
#else
        EXPECT_EQ(f.cell, 2u * 4 + 10 + 1) << "000000FF and 000000ff are two files";
#endif
    }
    {
        Fixture f;
        WriteFileBytes(L"game\\art.rcf", SampleArchive().Build());
        // A delta patch finds its old content by file name rather than by id, so here the case
        // decides whether there is anything to patch.
        WriteFileBytes(L"patch\\art\\0001abcd.compress", Text("NEW:"));
#ifdef _WIN32
        EXPECT_EQ(f.Merge(), 1) << "0001abcd is the entry's file";
#else
        EXPECT_EQ(f.Merge(), 0) << "no file is named 0001abcd";
#endif
    }
}

TEST(Merge, ReadersOfTheRebuiltArchiveRunBetweenItsLastByteAndItsRename) {
    // What the run verifies while the new archive is flushed: every byte is
    // there, the file can be read beside the engine's handle (share modes:
    // only the Windows build can fail that part, POSIX locks being advisory),
    // and the engine waits for the readers before it renames it.
    Fixture f;
    WriteFileBytes(L"game\\art.rcf", SampleArchive().Build());
    WriteFileBytes(L"patch\\art\\00000002", Pattern(400, 7));
    GameFileOperation op(f.libraries, f.counters);
    CString written;
    Bytes seen;
    int calls = 0;
    bool doneBeforeRename = false;
    // The first callback gets the new archive's path once it is fully written, the second runs
    // before the rename. `calls` records the order.
    op.OnRebuiltWritten(
        [&](const CString& path) {
            written = path;
            ++calls;
            // Closed when the callback returns, so no reader's handle is left at the rename.
            CFile file;
            ASSERT_TRUE(file.Open(path, CFile::modeRead)) << "readable beside the engine's handle";
            seen.resize(static_cast<std::size_t>(file.GetLength()));
            if (!seen.empty()) {
                ASSERT_EQ(file.Read(seen.data(), static_cast<std::uint32_t>(seen.size())), seen.size());
            }
        },
        [&] {
            ++calls;
            // The new name still existing shows the rename has not happened; 2 shows the reader
            // ran first.
            doneBeforeRename = PathExists(written) && calls == 2;
        });
    ASSERT_TRUE(op.MergeArt(L"game").Done());
    EXPECT_EQ(written, CString(L"game\\art.rcf.new"));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(doneBeforeRename);
    EXPECT_EQ(seen, f.Art()) << "every byte written when the readers start";
    EXPECT_FALSE(PathExists(L"game\\art.rcf.new"));
}
