// The checks before a run touches anything: where the patch set is found, a
// patch set that is not complete, game paths too long for the decoder, a
// game folder this process may not write and read-only archives; each alone
// and through a whole run on the demo.
//
// Root, and any program under Wine, may write everywhere on a writable
// disk: a probe that refuses stands in for a protected folder here.
// tests/scripts/setup-cli-test.sh and tests/scripts/gui-install-tests.sh refuse for real
// with a read-only mount where the machine allows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "framework/fs.h"
#include "text/messages.h"
#include "archive/patch_libraries.h"
#include "install/preflight.h"
#include "tests/install/installation.h"

namespace {

const wchar_t* const kReplaced[] = {L"00audio.rcf", L"01audio.rcf", L"movies.rcf", L"art.rcf"};
const wchar_t* const kOnlyRead[] = {L"00woi.rcf", L"01woi.rcf", L"02woi.rcf", L"03woi.rcf"};

bool Refuse(const CString&) { return false; }

// Puts a probe in place for one scope.
class ProbeScope {
public:
    explicit ProbeScope(FolderWriteProbe probe) : m_previous(SetFolderWriteProbe(probe)) {}
    ~ProbeScope() { SetFolderWriteProbe(m_previous); }
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;

private:
    FolderWriteProbe m_previous;
};

// Read-only files stay deletable for the scratch folder's clean-up.
void ClearAllMarks(const CString& folder) {
    for (const wchar_t* name : ArchiveNames) ClearReadOnly(folder + L"\\" + name + L".rcf");
}

void MakeGameArchives(const CString& folder) {
    MakeFolder(folder);
    for (const wchar_t* name : ArchiveNames) WriteFileBytes(folder + L"\\" + name + L".rcf", Bytes(10, 1));
}

class PreflightRunTest : public DemoTest {};

}  // namespace

TEST(LocatePatchSet, TheProgramsFolderWhenItHoldsOneElseTheCurrentFolder) {
    ScratchFolder dir;
    const CString withPatch = dir.Path() + L"\\with", bare = dir.Path() + L"\\bare", fileNamedPatch = dir.Path() + L"\\file";
    MakeFolder(withPatch + L"\\patch");
    MakeFolder(bare);
    MakeFolder(fileNamedPatch);
    WriteFileBytes(fileNamedPatch + L"\\patch", Bytes(3, 0));
    const struct {
        const char* what;
        CString program, current, expected;
    } cases[] = {
        {"both hold one: the program's", withPatch, dir.Path(), withPatch},
        {"only the current folder holds one (started from the distribution)", bare, withPatch, withPatch},
        {"neither: the current folder, whose check then says so", bare, dir.Path(), dir.Path()},
        {"a file named patch beside the program is no patch set", fileNamedPatch, withPatch, withPatch},
    };
    for (const auto& c : cases) EXPECT_EQ(LocatePatchSet(c.program, c.current), c.expected) << c.what;
}

TEST(CheckPatchSet, NamesTheFirstItemMissing) {
    const struct {
        const char* what;
        std::function<void()> remove;
        const wchar_t* missing;  // nullptr: complete
    } cases[] = {
        {"complete", [] {}, nullptr},
        {"no patch folder (the program alone, as from inside a zip)", [] { RemoveTree(L"patch"); }, L"patch"},
        {"no first delta patch", [] { RemoveTree(L"patch\\00audio.patch"); }, L"patch\\00audio.patch"},
        {"no last delta patch", [] { RemoveTree(L"patch\\movies.patch"); }, L"patch\\movies.patch"},
        {"a folder where a delta patch belongs",
         [] {
             RemoveTree(L"patch\\01audio.patch");
             MakeFolder(L"patch\\01audio.patch");
         },
         L"patch\\01audio.patch"},
        {"no patch\\art", [] { RemoveTree(L"patch\\art"); }, L"patch\\art"},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        MakeFolder(L"patch\\art");
        for (const wchar_t* name : {L"00audio", L"01audio", L"movies"})
            WriteFileBytes(CString(L"patch\\") + name + L".patch", Bytes(10, 0));
        c.remove();
        CString message;
        EXPECT_EQ(CheckPatchSet(message), c.missing == nullptr) << c.what;
        if (c.missing) {
            EXPECT_EQ(message, CString::Formatted(msg::kPatchSetIncomplete, c.missing)) << c.what;
        }
    }
}

// The longest name a run gives a file in the game folder is the restore
// data's marker, "setup-restore\\setup-restore.marker": the folder may take
// 259 - 35 bytes. 232 to 241 passed when only the archives' names counted,
// and the run then stopped at its restore patches.
TEST(CheckGamePaths, EveryFileOfTheRunMustFitTheDecodersPathLimit) {
    const CString base = L"C:\\";
    for (int length : {10, 224, 225, 232, 241, 242, 300}) {
        const CString folder = base + CString(std::wstring(static_cast<std::size_t>(length - 3), L'g'));
        CString message;
        EXPECT_EQ(CheckGamePaths(folder, message), length <= 224) << length;
        if (length > 224) {
            EXPECT_EQ(message, msg::kUnconvertiblePath) << length;
        }
    }
}

// Every file an installation leaves in the game folder (the archives and
// the restore data), and every name its commit renames there, is one the
// check covers.
TEST_F(PreflightRunTest, CheckGamePathsCoversEveryFileTheRunLeaves) {
    Installation inst;
    RecordingView view(inst.game);
    ASSERT_EQ(inst.Run(view), 1u);
    const std::vector<CString> covered = GameFolderRunPaths(inst.game);
    const auto isCovered = [&](const CString& path) {
        return std::find(covered.begin(), covered.end(), path) != covered.end();
    };
    std::vector<FolderItem> items;
    ListFolder(inst.game, items);
    std::vector<FolderItem> restore;
    ListFolder(inst.game + L"\\" + RestoreData::kFolder, restore);
    for (FolderItem& item : restore) item.name = CString(RestoreData::kFolder) + L"\\" + item.name;
    items.insert(items.end(), restore.begin(), restore.end());
    for (const FolderItem& item : items) {
        if (!item.isFolder) {
            EXPECT_TRUE(isCovered(inst.game + L"\\" + item.name)) << ToUtf8(item.name);
        }
    }
    for (const RunRecord::Move& move : RestoreData::AllowedCommit().moves)
        EXPECT_TRUE(isCovered(inst.game + L"\\" + move.from)) << ToUtf8(move.from);
}

TEST(CheckFolderWritable, TheSystemsProbeLeavesNothingBehindAndARefusalIsNamed) {
    ScratchFolder dir;
    const CString game = dir.Path() + L"\\game";
    MakeGameArchives(game);
    std::vector<FolderItem> before, after;
    ListFolder(game, before);
    CString message;
    EXPECT_TRUE(CheckFolderWritable(game, message));
    ListFolder(game, after);
    EXPECT_EQ(after.size(), before.size()) << "the probe's file is gone";

    ProbeScope refuse(&Refuse);
    EXPECT_FALSE(CheckFolderWritable(game, message));
    EXPECT_EQ(message, CString::Formatted(msg::kFolderNotWritable, game));
}

TEST(ClearReadOnlyArchives, ClearsTheMarkOfTheArchivesTheRunReplacesOnly) {
    ScratchFolder dir;
    const CString game = dir.Path() + L"\\game";
    MakeGameArchives(game);
    for (const wchar_t* name : ArchiveNames) MakeReadOnly(game + L"\\" + name + L".rcf");
    for (const wchar_t* name : kReplaced) ASSERT_TRUE(IsReadOnlyFile(game + L"\\" + name)) << ToUtf8(name);

    CString message;
    EXPECT_TRUE(ClearReadOnlyArchives(game, message));
    for (const wchar_t* name : kReplaced) EXPECT_FALSE(IsReadOnlyFile(game + L"\\" + name)) << ToUtf8(name);
    for (const wchar_t* name : kOnlyRead) EXPECT_TRUE(IsReadOnlyFile(game + L"\\" + name)) << ToUtf8(name);
    ClearAllMarks(game);
}

TEST_F(PreflightRunTest, EachConditionIsFoundBeforeTheFirstArchive) {
    // Each arrangement returns the message it expects.
    const struct {
        const char* what;
        std::function<CString()> arrange;
    } cases[] = {
        {"the program alone, without its patch set",
         [] {
             RemoveTree(L"patch");
             return CString::Formatted(msg::kPatchSetIncomplete, L"patch");
         }},
        {"a patch set without patch\\art",
         [] {
             RemoveTree(L"patch\\art");
             return CString::Formatted(msg::kPatchSetIncomplete, L"patch\\art");
         }},
        {"a truncated delta patch in patch\\art",
         [] {
             std::vector<FolderItem> items;
             ListFolder(L"patch\\art", items);
             for (const FolderItem& item : items) {
                 if (item.name.Find(L'.') < 0) continue;
                 const CString path = L"patch\\art\\" + item.name;
                 const Bytes patch = ReadFileBytes(path);
                 WriteFileBytes(path, Bytes(patch.begin(), patch.end() - 1));
                 return CString::Formatted(msg::kPatchDamaged, path);
             }
             return CString(L"(the demo has no delta patch in patch\\art)");
         }},
    };
    for (const auto& c : cases) {
        Installation inst;
        const CString expected = c.arrange();
        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << c.what;
        ExpectSameTree(inst.game, inst.demo + L"\\game", c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, expected) << c.what;
        EXPECT_EQ(view.messages[0].caption, msg::kErrorCaption) << c.what;
        EXPECT_TRUE(view.statuses.empty()) << "no archive was started: " << c.what;
        EXPECT_EQ(view.finishedCount, 1) << c.what;
    }
}

TEST_F(PreflightRunTest, AFolderThisProcessMayNotWriteIsNamedAndLeftAlone) {
    Installation inst;
    ProbeScope refuse(&Refuse);
    RecordingView view(inst.game);
    EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu);
    ExpectSameTree(inst.game, inst.demo + L"\\game", "refused folder");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kFolderNotWritable, inst.game));
    EXPECT_TRUE(view.statuses.empty());
}

// A game copied from a disc: every archive read-only. The run clears the
// mark of those it replaces and completes; the others keep theirs.
TEST_F(PreflightRunTest, ReadOnlyArchivesAreClearedAndTheRunCompletes) {
    Installation inst;
    for (const wchar_t* name : ArchiveNames) MakeReadOnly(inst.game + L"\\" + name + L".rcf");
    RecordingView view(inst.game);
    EXPECT_EQ(inst.Run(view), 1u);
    ExpectInstalled(inst, "read-only archives");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, msg::kComplete);
    for (const wchar_t* name : kReplaced) EXPECT_FALSE(IsReadOnlyFile(inst.Game(name))) << ToUtf8(name);
    for (const wchar_t* name : kOnlyRead) EXPECT_TRUE(IsReadOnlyFile(inst.Game(name))) << ToUtf8(name);
    ClearAllMarks(inst.game);
}
