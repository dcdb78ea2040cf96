/*
 * Checks CFile and the folder helpers against real files, with a ScratchFolder declared first in
 * each test. Files are planted and inspected through WriteFileBytes and ReadFileBytes, apart from
 * the CFile object under test, so the bytes on disk are the evidence. A refused Open is expected
 * to return false and fill the exception object if one is passed, while Remove, Rename and CopyTo
 * throw.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "tests/support/scratch.h"

TEST(CFile, OpenExistingOnlyAndCreateMakesNew) {
    ScratchFolder dir;
    CFile f;
    CFileException e(CFileException::none, 0, L"");
    EXPECT_FALSE(f.Open(L"missing.bin", CFile::modeReadWrite | CFile::shareExclusive, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, L"missing.bin");
    EXPECT_FALSE(PathExists(L"missing.bin")) << "opening an existing file never creates one";

    WriteFileBytes(L"a.bin", Bytes(100, 7));
    EXPECT_FALSE(f.Open(L"a.bin", CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive))
        << "a file the run makes is made new";
    EXPECT_EQ(ReadFileBytes(L"a.bin"), Bytes(100, 7)) << "and an existing one is never cut";
    ASSERT_TRUE(f.Open(L"b.bin", CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
    EXPECT_EQ(f.GetLength(), 0u);
    f.Write("hello", 5);
    f.Seek(1, CFile::begin);
    // Zero-filled so that the four bytes read from offset 1 are followed by a terminator, which
    // EXPECT_STREQ needs.
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 4u) << "short read only at the end";
    EXPECT_STREQ(buf, "ello");
    f.Close();
    EXPECT_EQ(ReadFileBytes(L"b.bin").size(), 5u);
}

TEST(CFile, ExclusiveOpenRefusesASecondOpener) {
    ScratchFolder dir;
    WriteFileBytes(L"x.rcf", Bytes(10, 1));
    CFile first, second;
    ASSERT_TRUE(first.Open(L"x.rcf", CFile::modeReadWrite | CFile::shareExclusive));
    CFileException e(CFileException::none, 0, L"");
    EXPECT_FALSE(second.Open(L"x.rcf", CFile::modeReadWrite | CFile::shareExclusive, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    EXPECT_FALSE(second.Open(L"x.rcf", CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
    // The holder lets go before the bytes are read back and before the second object, refused
    // twice by now, opens the same name.
    first.Close();
    EXPECT_EQ(ReadFileBytes(L"x.rcf"), Bytes(10, 1)) << "a refused create must not truncate";
    EXPECT_TRUE(second.Open(L"x.rcf", CFile::modeReadWrite | CFile::shareExclusive));
}

TEST(CFile, RefusedOperationsThrowNamingTheFile) {
    ScratchFolder dir;
    try {
        CFile::Remove(L"nope\\file.txt");
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, L"nope\\file.txt");
        EXPECT_NE(e.m_cause, CFileException::none);
    }
    WriteFileBytes(L"a", Bytes{1});
    WriteFileBytes(L"b", Bytes{2});
    EXPECT_THROW(CFile::Rename(L"a", L"b"), CFileException) << "rename never replaces";
    EXPECT_EQ(ReadFileBytes(L"b"), Bytes{2});
    // Unlike Rename just above, Replace overwrites b with the content of a and leaves no a behind.
    CFile::Replace(L"a", L"b");
    EXPECT_EQ(ReadFileBytes(L"b"), Bytes{1});
    EXPECT_FALSE(PathExists(L"a"));
    CFile::Rename(L"b", L"c");
    EXPECT_EQ(ReadFileBytes(L"c"), Bytes{1});
}

TEST(CFile, CopyToCopiesBetweenPositionsAndNamesTheFileThatRefuses) {
    ScratchFolder dir;
    Bytes data((3u << 20) + 123);  // more than one chunk of the buffered copy
    // i * 7 alone repeats every 256 bytes; adding i / 4096 makes neighbouring 4 KiB blocks differ
    // (byte 0 is 0, byte 4096 is 1), so a block taken from the one beside it shows up.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    WriteFileBytes(L"src", data);
    WriteFileBytes(L"dst", Bytes(10, 0xEE));

    CFile src, dst;
    ASSERT_TRUE(src.Open(L"src", CFile::modeRead | CFile::shareDenyWrite));
    ASSERT_TRUE(dst.Open(L"dst", CFile::modeReadWrite | CFile::shareExclusive));
    src.Seek(100, CFile::begin);
    dst.Seek(4, CFile::begin);
    EXPECT_EQ(src.CopyTo(dst, 2u << 20), 2u << 20);
    // The source holds 3145851 bytes, so after the start at 100 and 2097152 copied, 1048599 remain
    // although 8 MiB are asked for; the next call finds none.
    EXPECT_EQ(src.CopyTo(dst, 8u << 20), data.size() - 100 - (2u << 20)) << "fewer only at the end of the source";
    EXPECT_EQ(src.CopyTo(dst, 1), 0u);
    dst.Close();
    // Target offset 4 receives source byte 100, so the expected image starts at source byte 96,
    // and its first four bytes are then set to the untouched 0xEE.
    Bytes expected(data.begin() + 96, data.end());
    std::fill_n(expected.begin(), 4, 0xEE);
    EXPECT_EQ(ReadFileBytes(L"dst"), expected);

    CFile readOnly;
    ASSERT_TRUE(readOnly.Open(L"dst", CFile::modeRead | CFile::shareDenyWrite));
    // Without the rewind src would stand at its end, and CopyTo would have nothing to write that
    // could be refused.
    src.Seek(0, CFile::begin);
    try {
        src.CopyTo(readOnly, 1000);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, L"dst") << "a refused write names the file written to";
    }
}

TEST(Folders, ListingOrderIsUpperCasedOrdinal) {
    ScratchFolder dir;
    MakeFolder(L"f");
    for (const wchar_t* name : {L"b", L"A_", L"a", L"0001abcd.dds", L"0001ABCD", L"_x", L"Z"})
        WriteFileBytes(CString(L"f\\") + name, Bytes{});
    MakeFolder(L"f\\sub");
    std::vector<FolderItem> items;
    ASSERT_TRUE(ListFolder(L"f", items));
    std::vector<std::wstring> names;
    for (auto& i : items) names.push_back(i.name.str() + (i.isFolder ? L"/" : L""));
    // '_' (0x5F) sorts after the upper-case letters, as NTFS lists it.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"0001ABCD", L"0001abcd.dds", L"a", L"A_", L"b", L"sub/", L"Z", L"_x"}));
    // items still holds the eight entries listed above, so this also shows that a failed listing
    // empties the vector.
    EXPECT_FALSE(ListFolder(L"missing", items));
    EXPECT_TRUE(items.empty());
}

TEST(Folders, CreateRemoveAndFreeSpace) {
    ScratchFolder dir;
    EXPECT_TRUE(CreateFolder(L"temp"));
    EXPECT_FALSE(CreateFolder(L"temp"));
    EXPECT_TRUE(FolderExists(L"temp"));
    EXPECT_FALSE(FileExists(L"temp"));
    EXPECT_TRUE(RemoveFolder(L"temp"));
    EXPECT_FALSE(RemoveFolder(L"temp"));
    std::uint64_t free = 0;
    EXPECT_TRUE(QueryFreeSpace(dir.Path(), free));
    EXPECT_GT(free, 0u);
}
