// The checks of a chosen folder before the installation starts, in the
// order the player meets them: one message, the first that applies.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "archive/archive_names.h"
#include "text/messages.h"
#include "install/preflight.h"
#include "install/game_folder.h"
#include "install/start_checks.h"
#include "tests/support/scratch.h"

namespace {

// Runs CheckBeforeStart over a table of folders and compares its result and message with those of
// the row. Each row builds a fresh Distribution, lets the row's arrange function break part of it,
// and puts substitutes for the write probe and the free space query in place for the one call.
// Several rows break two conditions at once, so the message shows which check comes first. The
// setters hand back the previous functions, and these are put back before the next row.
bool Refuse(const CString&) { return false; }
bool Plenty(const CString&, std::uint64_t& bytes) {
    // 100 GiB, or 107,374,182,400 bytes; the ull suffix makes the shift 64 bits wide, as the value
    // does not fit in 32.
    bytes = 100ull << 30;
    return true;
}
bool Little(const CString&, std::uint64_t& bytes) {
    bytes = 1u << 20;  // less than any run's margin
    return true;
}

// A distribution (the current folder) with a patch set of empty files and a
// game folder with empty archives: every check passes.
struct Distribution {
    // Must stay above game, whose initializer calls dir.Path(): members are initialized in the
    // order of their declaration.
    ScratchFolder dir;
    CString game = dir.Path() + L"\\game";
    Distribution() {
        MakeFolder(L"patch\\art");
        for (const wchar_t* name : {L"00audio", L"01audio", L"movies"})
            WriteFileBytes(CString(L"patch\\") + name + L".patch", Bytes(10, 0));
        MakeFolder(game);
        for (const wchar_t* name : ArchiveNames) WriteFileBytes(game + L"\\" + name + L".rcf", Bytes(10, 0));
    }
};

}  // namespace

TEST(CheckBeforeStart, TheFirstConditionThatAppliesIsTheOneSaid) {
    const struct {
        const char* what;
        std::function<CString(Distribution&)> arrange;  // returns the folder to check
        FolderWriteProbe probe;
        FreeSpaceQuery space;
        StartCheck result;
        // Null in the row where all checks pass; no message is compared there.
        std::function<CString(const CString& folder)> message;
    } cases[] = {
        {"all pass", [](Distribution& s) { return s.game; }, nullptr, &Plenty, StartCheck::ok, nullptr},
        {"no patch set, and also no game there: the patch set first",
         [](Distribution& s) {
             RemoveTree(L"patch");
             return s.game + L"\\nothing";
         },
         nullptr, &Plenty, StartCheck::failed,
         [](const CString&) { return CString::Formatted(msg::kPatchSetIncomplete, L"patch"); }},
        {"a path too long for the run, whose archives the system would not find",
         [](Distribution& s) { return s.game + L"\\" + CString(std::wstring(250, L'x')); }, nullptr, &Plenty,
         StartCheck::failed, [](const CString&) { return CString(msg::kUnconvertiblePath); }},
        {"a folder without the archives, also on a full disk",
         [](Distribution& s) {
             RemoveTree(s.game + L"\\art.rcf");
             return s.game;
         },
         nullptr, &Little, StartCheck::failed, [](const CString&) { return CString(msg::kWrongGameFolder); }},
        {"a full disk, also not writable", [](Distribution& s) { return s.game; }, &Refuse, &Little, StartCheck::failed,
         [](const CString&) { return CString(L"磁盘空间不足"); }},
        {"not writable", [](Distribution& s) { return s.game; }, &Refuse, &Plenty, StartCheck::notWritable,
         [](const CString& folder) { return CString::Formatted(msg::kFolderNotWritable, folder); }},
    };
    for (const auto& c : cases) {
        Distribution setup;
        const CString folder = c.arrange(setup);
        // The checks in this loop are EXPECT, not ASSERT: a failed ASSERT would leave the test
        // before the previous functions are put back, and later tests would run with this row's.
        const FolderWriteProbe previousProbe = SetFolderWriteProbe(c.probe);
        const FreeSpaceQuery previousSpace = SetFreeSpaceQuery(c.space);
        CString message;
        EXPECT_EQ(CheckBeforeStart(folder, false, true, message), c.result) << c.what;
        if (c.message) {
            // The space message goes on with each drive's figures.
            const CString expected = c.message(folder);
            // Rows with Little compare only as many characters as expected has. For the full disk
            // that is the 6 characters of its opening; the row with the missing archive is
            // compared the same way.
            EXPECT_EQ(c.space == &Little ? message.Left(expected.GetLength()) : message, expected) << c.what;
        }
        SetFolderWriteProbe(previousProbe);
        SetFreeSpaceQuery(previousSpace);
    }
}
