/*
 * Checks that a folder is accepted as the game's only when all its archives are there, and that a
 * run is refused when a drive lacks room. Folder tests build small trees of empty files in a
 * scratch folder. Most space tests swap the system's measurement for a fixed figure held in static
 * state, which a scope object sets up and undoes, so that object must live across the call under
 * test. The last test uses the real disk instead.
 */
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
    // The default skip of -1 equals no index, so every archive is written.
    for (int i = 0; i < static_cast<int>(ArchiveNames.size()); ++i)
        if (i != skip) WriteFileBytes(folder + L"\\" + ArchiveNames[i] + L".rcf", Bytes{});
}

// A free-space measurement that reports a fixed figure (drive D: another
// one) and records the path it was asked about.
struct FakeDisk {
    // Static because the query is installed as a plain function without an object; the figures and
    // the record are therefore shared by all scopes, and each scope must set them anew.
    static inline std::uint64_t bytes = 0, bytesOnD = 0;
    static inline bool ok = true;
    static inline std::vector<CString> asked;
    static bool Query(const CString& path, std::uint64_t& result) {
        // Recorded before the outcome is known, so a failing measurement is listed too.
        asked.push_back(path);
        // The comparison is exact: only "D:" gets the second figure, and a lower-case letter or a
        // folder path gets the first.
        result = path == L"D:" ? bytesOnD : bytes;
        return ok;
    }
};

// Installs the fake measurement for its lifetime and puts the previous one back at the end, also
// when an ASSERT leaves the test early.
class FakeDiskScope {
public:
    FakeDiskScope(std::uint64_t bytes, bool ok = true, std::uint64_t bytesOnD = 0) {
        FakeDisk::bytes = bytes;
        FakeDisk::bytesOnD = bytesOnD;
        FakeDisk::ok = ok;
        // Emptied so that a test can count and index the queries from its own first one.
        FakeDisk::asked.clear();
        m_previous = SetFreeSpaceQuery(&FakeDisk::Query);
    }
    ~FakeDiskScope() { SetFreeSpaceQuery(m_previous); }
    // A copy would put the previous query back a second time, possibly while another scope is
    // active.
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
        // Each pass gets its own folder, as a leftover archive from an earlier pass would hide the
        // missing one: skip -1 gives "game0", skip 7 gives "game8".
        const CString game = dir.Path() + CString::Formatted(L"\\game%d", skip + 1);
        MakeGame(game, skip);
        CString message;
        EXPECT_EQ(CheckGameFolder(game, message), skip < 0) << "missing index " << skip;
        if (skip >= 0) {
            EXPECT_EQ(message, msg::kWrongGameFolder);
        }
    }
}

// Only the existence of the name counts, neither its kind nor its size; index 6 of the table is
// "art".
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

// The letter keeps its case, so "d:\" gives "d:", and whoever compares drives must ignore case. A
// colon is required: "C" alone gives nothing.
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

// What the run needs on each drive it writes, and the message that says it.
TEST(CheckFreeSpace, EachDriveMustHoldWhatTheRunWritesThere) {
    constexpr std::uint64_t GB = 1000000000ull;
    const struct {
        const char* what;
        const wchar_t* workspace;
        // The game's need comes first, then the workspace's; on one drive they add up, so 5 GB and
        // 1 GB ask for 6 GB.
        SpaceNeed need;
        std::uint64_t freeOnC, freeOnD;
        bool pass;
        const wchar_t* lines;  // of the message, when refused
    } cases[] = {
        {"one drive: the game's and the workspace's needs together", L"C:\\Patch", {5 * GB, 1 * GB}, 6 * GB, 0, true, nullptr},
        {"one drive, a byte short", L"C:\\Patch", {5 * GB, 1 * GB}, 6 * GB - 1, 0, false,
         L"C:（游戏文件与临时文件）：需要 6.0 GB，可用 6.0 GB\n"},
        {"a drive letter in either case is the same drive", L"c:\\Patch", {5 * GB, 1 * GB}, 3 * GB, 0, false,
         L"C:（游戏文件与临时文件）：需要 6.0 GB，可用 3.0 GB\n"},
        {"two drives, each with room", L"D:\\Patch", {5 * GB, 1 * GB}, 5 * GB, 1 * GB, true, nullptr},
        {"two drives, the workspace's short", L"D:\\Patch", {5 * GB, 1 * GB}, 50 * GB, 500000000ull, false,
         L"C:（游戏文件）：需要 5.0 GB，可用 50 GB\nD:（临时文件）：需要 1.0 GB，可用 500 MB\n"},
        {"a restore writes no workspace", L"", {3 * GB, 0}, 2 * GB, 0, false, L"C:（游戏文件）：需要 3.0 GB，可用 2.0 GB\n"},
    };
    for (const auto& c : cases) {
        FakeDiskScope disk(c.freeOnC, true, c.freeOnD);
        CString message, report;
        EXPECT_EQ(CheckFreeSpace(L"C:\\Games", c.workspace, c.need, message, &report), c.pass) << c.what;
        // Lines is null for a passing case, so the texts are compared only on refusal. When either
        // drive is short the report lists both, even the one with room.
        if (!c.pass) {
            EXPECT_EQ(message, CString::Formatted(msg::kFreeSpaceShort, c.lines)) << c.what;
            EXPECT_EQ(report, c.lines) << c.what;
        }
    }
}

// An empty workspace causes no query of its own, hence exactly two queries for two calls.
TEST(CheckFreeSpace, MeasuresTheDriveOrWithoutOneTheFolder) {
    FakeDiskScope disk(20ull << 30, true, 20ull << 30);
    CString message;
    EXPECT_TRUE(CheckFreeSpace(L"D:\\Games\\Title", CString(), {1, 0}, message));
    EXPECT_TRUE(CheckFreeSpace(L"\\\\server\\share\\Games", CString(), {1, 0}, message));
    ASSERT_EQ(FakeDisk::asked.size(), 2u);
    EXPECT_EQ(FakeDisk::asked[0], L"D:");
    EXPECT_EQ(FakeDisk::asked[1], L"\\\\server\\share\\Games");
}

// The fake still delivers 100 GiB along with its failure; the check must ignore that figure and
// show the amount as unknown.
TEST(CheckFreeSpace, AMeasurementThatFailsFailsTheCheck) {
    FakeDiskScope disk(100ull << 30, false);
    CString message;
    EXPECT_FALSE(CheckFreeSpace(L"\\\\server\\share\\Games", CString(), {1, 0}, message));
    EXPECT_EQ(message, CString::Formatted(msg::kFreeSpaceShort, L"\\\\server\\share\\Games（游戏文件）：需要 1 B，可用 未知\n"));
}

// Units step by 1000 up to GB, the largest. Below 10 one decimal is shown, otherwise none: 1049
// bytes are 1.049 KB, shown as 1.0, while 9950 bytes round up to 10 and lose the decimal.
TEST(CheckFreeSpace, SizesForPeople) {
    const struct {
        std::uint64_t bytes;
        const wchar_t* text;
    } cases[] = {{0, L"0 B"}, {999, L"999 B"}, {1000, L"1.0 KB"}, {1049, L"1.0 KB"}, {9950, L"10 KB"}, {123456789, L"123 MB"},
                 {1125000000, L"1.1 GB"}, {18446744073709551615ull, L"18446744074 GB"}};
    for (const auto& c : cases) EXPECT_EQ(SizeForPeople(c.bytes), CString(c.text)) << c.bytes;
}

TEST(CheckFreeSpace, TheSystemMeasurementCountsAllFreeBytes) {
    ScratchFolder dir;
    // Other programs may write meanwhile: the total is taken before and
    // after, and the disk filled or emptied in between only one way.
    std::uint64_t available = 0, before = 0, after = 0;
    ASSERT_TRUE(QueryTotalFreeSpace(dir.Path(), before));
    ASSERT_TRUE(QueryFreeSpace(dir.Path(), available));
    ASSERT_TRUE(QueryTotalFreeSpace(dir.Path(), after));
    // If free space moved only one way, the larger of the two totals is at least the total at the
    // moment of the middle reading.
    EXPECT_GE(std::max(before, after), available) << "free bytes include those kept from this user";
    // Measured apart from the function under test: the standard library's
    // free figure counts every free byte of the volume.
    const std::uintmax_t free = std::filesystem::space(NativePath(dir.Path())).free;
    CString message;
    EXPECT_EQ(CheckFreeSpace(dir.Path(), CString(), {10ull << 30, 0}, message), free >= (10ull << 30));
}
