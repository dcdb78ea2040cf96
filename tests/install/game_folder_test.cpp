#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "framework/fs.h"
#include "archive/archive_names.h"
#include "install/game_folder.h"
#include "tests/support/scratch.h"
#include "text/messages.h"

namespace {

// Makes a game folder holding the archives of ArchiveNames except `skip`.
void MakeGame(const CString& folder, int skip = -1) {
    MakeFolder(folder);
    for (int i = 0; i < static_cast<int>(ArchiveNames.size()); ++i)
        if (i != skip) WriteFileBytes(folder + L"\\" + ArchiveNames[i] + L".rcf", Bytes{});
}

// A free-space measurement that reports a fixed figure and records the
// path it was asked about.
struct FakeDisk {
    static inline std::uint64_t bytes = 0;
    static inline bool ok = true;
    static inline std::vector<CString> asked;
    static bool Query(const CString& path, std::uint64_t& result) {
        asked.push_back(path);
        result = bytes;
        return ok;
    }
};

class FakeDiskScope {
public:
    FakeDiskScope(std::uint64_t bytes, bool ok = true) {
        FakeDisk::bytes = bytes;
        FakeDisk::ok = ok;
        FakeDisk::asked.clear();
        m_previous = SetFreeSpaceQuery(&FakeDisk::Query);
    }
    ~FakeDiskScope() { SetFreeSpaceQuery(m_previous); }
    FakeDiskScope(const FakeDiskScope&) = delete;
    FakeDiskScope& operator=(const FakeDiskScope&) = delete;

private:
    FreeSpaceQuery m_previous;
};

}  // namespace

TEST(CheckGameFolder, NeedsEveryOneOfTheEightArchives) {
    ScratchFolder dir;
    // -1: nothing missing; then the first, a middle and the last of the table.
    for (int skip : {-1, 0, 4, 6, 7}) {
        const CString game = dir.Path() + CString::Formatted(L"\\game%d", skip + 1);
        MakeGame(game, skip);
        CString message;
        EXPECT_EQ(CheckGameFolder(game, message), skip < 0) << "missing index " << skip;
        if (skip >= 0) {
            EXPECT_EQ(message, msg::kWrongGameFolder);
        }
    }
}

TEST(CheckGameFolder, AnyItemOfTheNameCountsAnEmptyFileOrAFolder) {
    ScratchFolder dir;
    const CString game = dir.Path() + L"\\game";
    MakeGame(game, 6);                      // no art.rcf file ...
    MakeFolder(game + L"\\art.rcf");        // ... but a folder of that name
    CString message;
    EXPECT_TRUE(CheckGameFolder(game, message));
}

TEST(CheckGameFolder, FolderEndingInASeparatorAsADriveRootDoes) {
    ScratchFolder dir;
    const CString game = dir.Path() + L"\\game";
    MakeGame(game);
    CString message;
    EXPECT_TRUE(CheckGameFolder(game + L"\\", message)) << "two separators before the name still find it";
}

TEST(CheckGameFolder, MissingFolderFails) {
    ScratchFolder dir;
    CString message;
    EXPECT_FALSE(CheckGameFolder(dir.Path() + L"\\nothing here", message));
    EXPECT_EQ(message, msg::kWrongGameFolder);
}

TEST(GetDriveOfPath, LetterAndColonOrNothing) {
    const struct {
        const wchar_t* path;
        const wchar_t* drive;
    } cases[] = {
        {L"C:\\Games\\Title", L"C:"},
        {L"d:\\", L"d:"},
        {L"E:", L"E:"},
        {L"F:relative", L"F:"},
        {L"\\\\server\\share\\Games", L""},  // a network share
        {L"Games\\Title", L""},
        {L"/home/player/game", L""},
        {L"C", L""},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDriveOfPath(c.path), CString(c.drive)) << ToUtf8(c.path);
}

TEST(CheckFreeSpace, PassesFromTenTimesTwoToTheThirtyFreeBytes) {
    const struct {
        std::uint64_t bytes;
        bool pass;
    } cases[] = {
        {10737418240ull, true},   // exactly 10 x 2^30
        {10737418239ull, false},  // one byte less
        {5ull << 30, false},
        {0, false},
        {std::numeric_limits<std::uint64_t>::max(), true},
    };
    for (const auto& c : cases) {
        FakeDiskScope disk(c.bytes);
        CString message;
        EXPECT_EQ(CheckFreeSpace(L"C:\\Games", message), c.pass) << c.bytes;
        if (!c.pass) {
            EXPECT_EQ(message, msg::kFreeSpaceShort);
        }
    }
}

TEST(CheckFreeSpace, MeasuresTheDriveOrWithoutOneTheFolder) {
    FakeDiskScope disk(20ull << 30);
    CString message;
    EXPECT_TRUE(CheckFreeSpace(L"D:\\Games\\Title", message));
    EXPECT_TRUE(CheckFreeSpace(L"\\\\server\\share\\Games", message));
    ASSERT_EQ(FakeDisk::asked.size(), 2u);
    EXPECT_EQ(FakeDisk::asked[0], L"D:");
    EXPECT_EQ(FakeDisk::asked[1], L"\\\\server\\share\\Games");
}

TEST(CheckFreeSpace, AMeasurementThatFailsFailsTheCheck) {
    FakeDiskScope disk(100ull << 30, false);
    CString message;
    EXPECT_FALSE(CheckFreeSpace(L"\\\\server\\share\\Games", message));
    EXPECT_EQ(message, msg::kFreeSpaceShort);
}

TEST(CheckFreeSpace, TheSystemMeasurementCountsAllFreeBytes) {
    ScratchFolder dir;
    // Other programs may write meanwhile: the total is taken before and
    // after, and the disk filled or emptied in between only one way.
    std::uint64_t available = 0, before = 0, after = 0;
    ASSERT_TRUE(QueryTotalFreeSpace(dir.Path(), before));
    ASSERT_TRUE(QueryFreeSpace(dir.Path(), available));
    ASSERT_TRUE(QueryTotalFreeSpace(dir.Path(), after));
    EXPECT_GE(std::max(before, after), available) << "free bytes include those kept from this user";
    // Measured apart from the function under test: the standard library's
    // free figure counts every free byte of the volume.
    const std::uintmax_t free = std::filesystem::space(NativePath(dir.Path())).free;
    CString message;
    EXPECT_EQ(CheckFreeSpace(dir.Path(), message), free >= RequiredFreeBytes);
}
