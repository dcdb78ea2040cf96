// Whole installation runs on the generated demo, through the worker with a
// recording view, against the real zlib and decoder libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "install/install_thread.h"
#include "install/messages.h"
#include "install/patch_libraries.h"
#include "tests/install/installation.h"

namespace {

const wchar_t* const kArchives[] = {L"00woi.rcf", L"01woi.rcf", L"02woi.rcf", L"03woi.rcf",
                                    L"00audio.rcf", L"01audio.rcf", L"art.rcf", L"movies.rcf"};

void Flip(const CString& path, std::size_t at) {
    Bytes b = ReadFileBytes(path);
    ASSERT_GT(b.size(), at);
    b[at] ^= 0x5A;
    WriteFileBytes(path, b);
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DemoFolder().IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixture generates it)";
    }
    void TearDown() override { SetPatchLibraryNamesForTesting(CString(), CString()); }
};

}  // namespace

TEST_F(RunTest, CompleteRunGivesTheExpectedArchives) {
    Installation inst;
    RecordingView view(inst.game);
    ASSERT_EQ(inst.Run(view), 1u);

    ExpectSameTree(inst.game, inst.Expected(), "game folder");
    EXPECT_FALSE(PathExists(inst.dir.Path() + L"\\temp")) << "the workspace is removed";
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, msg::kComplete);
    EXPECT_EQ(view.messages[0].caption, msg::kInfoCaption);
    EXPECT_EQ(view.messages[0].flags, kMbOk | kMbIconInformation);
    EXPECT_TRUE(view.messages[0].doneWhenShown);
    EXPECT_FALSE(view.messages[0].finishedWhenShown);
    EXPECT_EQ(view.finishedCount, 1);
    // The overall read-out moved forward only and shows the end with the message.
    EXPECT_EQ(view.messages[0].overallWhenShown, L"100%");
    EXPECT_TRUE(std::is_sorted(view.overallBars.begin(), view.overallBars.end()));
    EXPECT_EQ(view.overallBars.back(), 100u);

    const std::vector<CString> statuses = {L"正在处理00audio.rcf", L"正在处理01audio.rcf", L"正在处理movies.rcf",
                                           L"正在处理art.rcf",     L"正在处理00woi",       L"正在处理01woi",
                                           L"正在处理02woi",       L"正在处理03woi"};
    EXPECT_EQ(view.statuses, statuses);
    // Each phase's count reached its total before the next phase began.
    for (std::size_t i : {1, 2, 3, 4}) {
        EXPECT_GT(view.countersAtStatus[i].first, 0u) << i;
        EXPECT_EQ(view.countersAtStatus[i].first, view.countersAtStatus[i].second) << i;
    }
    // Every phase's total was known before the run began.
    for (std::size_t i = 0; i + 1 < kRunPhases; ++i)
        EXPECT_EQ(view.progress.phaseWork[i], view.countersAtStatus[i + 1].first) << "phase " << i;
    EXPECT_EQ(view.progress.phaseWork[kRunPhases - 1], view.progress.nTotal.load());
}

TEST_F(RunTest, FailuresLeaveTheGameFolderAsItWas) {
    struct Case {
        const char* what;
        std::function<void(Installation&)> arrange;
        CString message;
    } cases[] = {
        {"wrong game version (the last delta archive)", [](Installation& i) { Flip(i.Game(L"movies.rcf"), 1000); },
         CString::Formatted(msg::kArchiveFailed, L"movies.rcf")},
        {"a changed byte of a patch's uncompressed data (to the decoder, another game version)",
         [](Installation& i) { Flip(i.dir.Path() + L"\\patch\\01audio.patch", 200); },
         CString::Formatted(msg::kArchiveFailed, L"01audio.rcf")},
        {"missing patch", [](Installation&) { CFile::Remove(L"patch\\00audio.patch"); },
         CString::Formatted(msg::kPatchSetIncomplete, L"patch\\00audio.patch")},
        {"delta patch for an entry that does not exist",
         [](Installation&) {
             // A sound patch (the first entry's copy), for no entry.
             std::vector<FolderItem> items;
             ListFolder(L"patch\\art", items);
             for (const FolderItem& item : items)
                 if (item.name.GetLength() == 17 && item.name.Mid(8) == L".compress") {
                     WriteFileBytes(L"patch\\art\\NOENTRY.compress", ReadFileBytes(L"patch\\art\\" + item.name));
                     break;
                 }
         },
         CString::Formatted(msg::kArchiveFailed, L"art.rcf")},
        {"workspace file that cannot be written",
         [](Installation& i) {
             // A folder where the first entry's workspace file must go.
             const Bytes art = ReadFileBytes(i.Game(L"art.rcf"));
             MakeFolder(CString::Formatted(L"temp\\%08X\\x", GetU32(art, 60)));
         },
         CString::Formatted(msg::kArchiveFailed, L"art.rcf")},
        {"a backup that is not the original",
         [](Installation& i) { WriteFileBytes(i.Game(L"01audio.rcf.bak"), Pattern(5000, 3)); },
         CString::Formatted(msg::kArchiveFailed, L"01audio.rcf")},
    };
    for (const auto& c : cases) {
        Installation inst;
        c.arrange(inst);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);

        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << c.what;
        ExpectSameTree(inst.game, before, c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, c.message) << c.what;
        EXPECT_EQ(view.messages[0].caption, msg::kErrorCaption) << c.what;
        EXPECT_EQ(view.messages[0].flags, kMbOk | kMbIconError) << c.what;
        EXPECT_EQ(view.finishedCount, 1) << c.what;
        EXPECT_FALSE(PathExists(L"temp\\00000000")) << c.what;
    }
}

TEST_F(RunTest, InterruptedRunsAreCompleted) {
    struct Case {
        const char* what;
        std::function<void(Installation&)> arrange;
    } cases[] = {
        {"a backup and a half-written archive",
         [](Installation& i) {
             const Bytes original = ReadFileBytes(i.Game(L"00audio.rcf"));
             WriteFileBytes(i.Game(L"00audio.rcf.bak"), original);
             WriteFileBytes(i.Game(L"00audio.rcf"), Bytes(original.begin(), original.begin() + original.size() / 2));
         }},
        {"a backup and no archive",
         [](Installation& i) { CFile::Rename(i.Game(L"01audio.rcf"), i.Game(L"01audio.rcf.bak")); }},
        {"a stale workspace",
         [](Installation& i) {
             const Bytes art = ReadFileBytes(i.Game(L"art.rcf"));
             MakeFolder(L"temp");
             WriteFileBytes(CString::Formatted(L"temp\\%08X.dds", GetU32(art, 72)), Bytes(300, 0xEE));
             WriteFileBytes(L"temp\\0badf00d", Bytes(10, 0xEE));
         }},
        {"a game an earlier run patched completely",
         [](Installation& i) {
             RemoveTree(i.game);
             CopyTree(i.Expected(), i.game);
         }},
        {"an interrupted commit",
         [](Installation& i) {
             for (const wchar_t* name : {L"00audio.rcf", L"01audio.rcf", L"movies.rcf"}) {
                 CFile::Rename(i.Game(name), i.Game(name) + L".bak");
                 WriteFileBytes(i.Game(name), ReadFileBytes(i.Expected() + L"\\" + name));
             }
             CFile::Remove(i.Game(L"00audio.rcf.bak"));
             WriteFileBytes(i.Game(L"art.rcf.ready"), ReadFileBytes(i.Expected() + L"\\art.rcf"));
         }},
    };
    for (const auto& c : cases) {
        Installation inst;
        c.arrange(inst);
        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 1u) << c.what;
        ExpectSameTree(inst.game, inst.Expected(), c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, msg::kComplete) << c.what;
    }
}

TEST_F(RunTest, ArchivesHeldByAnotherProgram) {
    struct Case {
        const wchar_t* held;
        bool windowsOnly;  // POSIX locks are advisory: a rename does not see them
    } cases[] = {
        {L"art.rcf", false},
        {L"00audio.rcf", true},
        {L"movies.rcf", true},  // after the first two were patched: they are put back
    };
    for (const auto& c : cases) {
#ifndef _WIN32
        if (c.windowsOnly) continue;
#endif
        Installation inst;
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        CFile holder;
        ASSERT_TRUE(holder.Open(inst.Game(c.held), CFile::modeReadWrite | CFile::shareExclusive));
        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << ToUtf8(c.held);
        holder.Close();
        ExpectSameTree(inst.game, before, "held archive");
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kFileInUse, inst.Game(c.held))) << ToUtf8(c.held);
    }
}

TEST_F(RunTest, LibraryCheckTouchesNothing) {
    const CString fakeZlib =
#ifdef _WIN32
        L"fakezlib.dll";
#else
        GetProgramFolder() + L"/libfakezlib.so";
#endif
    struct Case {
        const char* what;
        CString zlib, decoder;
    } cases[] = {
        {"zlib without compressBound", fakeZlib, CString()},
        {"missing decoder", CString(), L"no-such-decoder.dll"},
        {"missing zlib", L"no-such-zlib.dll", CString()},
    };
    for (const auto& c : cases) {
        Installation inst;
        SetPatchLibraryNamesForTesting(c.zlib, c.decoder);
        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << c.what;
        ExpectSameTree(inst.game, inst.demo + L"\\game", c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, msg::kLibraryFailure) << c.what;
        EXPECT_EQ(view.messages[0].flags, kMbOk | kMbIconWarning) << c.what;
        EXPECT_TRUE(view.statuses.empty()) << c.what;
        EXPECT_EQ(view.Updates(), 0u) << "the monitor never starts: " << c.what;
        EXPECT_EQ(view.finishedCount, 1) << c.what;
    }
}
