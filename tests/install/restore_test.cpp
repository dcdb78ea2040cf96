// The way back and the way forward on the generated demos: the restore data
// an installation leaves gives the original game back byte for byte, an
// earlier release is replaced by a restore and an installation, and every
// refusal leaves the game folder as it was. Real zlib and decoder.
#include <gtest/gtest.h>

#include <filesystem>

#include <functional>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/install_thread.h"
#include "install/restore_data.h"
#include "text/messages.h"
#include "tests/install/installation.h"

namespace {

class RestoreTest : public DemoTest {};

// The game folder is the demo's original, every file, and holds nothing else.
void ExpectOriginal(const Installation& inst, const std::string& what) {
    ExpectSameTree(inst.game, inst.demo + L"\\game", what.c_str());
}

void Flip(const CString& path, std::size_t at) {
    Bytes b = ReadFileBytes(path);
    ASSERT_GT(b.size(), at);
    b[at] ^= 0x5A;
    WriteFileBytes(path, b);
}

}  // namespace

TEST_F(RestoreTest, RoundTripGivesTheOriginalBack) {
    // The standard demo and the awkward ones: "art.rcf" in an order of its
    // own, with gaps, tails, records sharing ids and data.
    std::vector<CString> demos = {DemoFolder()};
    for (int seed = 1; seed <= 4; ++seed) demos.push_back(CString::Formatted(L"%s-awkward\\%d", DemoFolder().GetString(), seed));
    for (const CString& demo : demos) {
        const std::string what = ToUtf8(demo);
        Installation inst(demo);
        Install(inst);
        ExpectInstalled(inst, what);

        RestoreView view(inst.game);
        EXPECT_EQ(inst.Run(view), kRunComplete) << what;
        ExpectOriginal(inst, what);
        ASSERT_EQ(view.messages.size(), 1u) << what;
        EXPECT_EQ(view.messages[0].text, msg::kRestoreComplete) << what;
        const std::vector<CString> statuses = {L"正在检查游戏文件", L"正在恢复00audio.rcf", L"正在恢复01audio.rcf",
                                               L"正在恢复movies.rcf", L"正在恢复art.rcf", msg::kRestoreComplete};
        EXPECT_EQ(view.statuses, statuses) << what;
        EXPECT_EQ(view.overallBars.back(), 100u) << what;
        EXPECT_FALSE(PathExists(L"temp")) << what;
    }
}

TEST_F(RestoreTest, AGameThatHoldsThisReleaseIsOfferedItsOriginal) {
    for (const int answer : {kIdOk, kIdCancel}) {
        Installation inst;
        Install(inst);
        RecordingView view(inst.game);
        view.request.offerRestore = true;
        view.answer = answer;
        const unsigned result = inst.Run(view);
        ASSERT_GE(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, msg::kAskRestore);
        EXPECT_EQ(view.messages[0].flags, kMbOkCancel | kMbIconQuestion);
        if (answer == kIdOk) {
            EXPECT_EQ(result, kRunComplete);
            ExpectOriginal(inst, "restore accepted");
            ASSERT_EQ(view.messages.size(), 2u);
            EXPECT_EQ(view.messages[1].text, msg::kRestoreComplete);
            // From the answer on, the overall read-out follows a restore's
            // plan: the check and the four archives restored, each weighed
            // by its bytes; nothing for the phases of an installation.
            std::uint64_t all = 0;
            std::vector<std::uint64_t> shares = {0};
            for (const CString& name : kAllRewritten) {
                shares.push_back(ReadFileBytes(inst.Expected() + L"\\" + name).size());
                all += shares.back();
            }
            shares.front() = all / 16;
            std::vector<std::uint64_t> planned;
            for (std::uint64_t w : view.progress.phaseWork)
                if (w != 0) planned.push_back(w);
            EXPECT_EQ(planned, shares);
            EXPECT_EQ(view.overallBars.back(), 100u);
        } else {
            EXPECT_EQ(result, kRunDeclined);
            ExpectInstalled(inst, "restore declined: nothing touched");
            EXPECT_EQ(view.messages.size(), 1u) << "no message after the answer";
            EXPECT_EQ(view.finishedCount, 1);
        }
    }
}

TEST_F(RestoreTest, AnEarlierReleaseIsReplaced) {
    for (const int answer : {kIdOk, kIdCancel}) {
        Installation inst;
        Install(inst);
        inst.UseSecondRelease();
        RecordingView view(inst.game);
        view.answer = answer;
        const unsigned result = inst.Run(view);
        ASSERT_GE(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, msg::kAskUpdate);
        if (answer == kIdCancel) {
            EXPECT_EQ(result, kRunDeclined);
            ExpectInstalled(inst, "update declined: the first release as it was");
            continue;
        }
        EXPECT_EQ(result, kRunComplete);
        ASSERT_EQ(view.messages.size(), 2u);
        EXPECT_EQ(view.messages[1].text, msg::kComplete);
        // The second release's result, with the way back to the original.
        std::string diff;
        EXPECT_TRUE(SameTree(inst.game, inst.demo + L"\\expected2", diff, {"setup-restore"})) << diff;
        ExpectRestoreData(inst.game, inst.demo + L"\\game", kAllRewritten, "second release");
        // The first commit restored what the first release changed; the second installed.
        const std::vector<CString> first = {view.statuses.begin() + 1, view.statuses.begin() + 5};
        const std::vector<CString> restored = {L"正在恢复00audio.rcf", L"正在恢复01audio.rcf", L"正在恢复movies.rcf",
                                               L"正在恢复art.rcf"};
        EXPECT_EQ(first, restored);

        RestoreView back(inst.game);
        EXPECT_EQ(inst.Run(back), kRunComplete);
        ExpectOriginal(inst, "restored after the update");
    }
}

// The trial restores the check made (a patch set without a manifest) are
// what the update's restore puts in place; one changed in the workspace
// while the question is shown is found by its digest and decoded again.
// The art trial is changed during the question, in place or by another file
// put under its name. Where the system enforces sharing (Windows) the held
// trial cannot even be opened; elsewhere the change is seen by its stamp and
// the restore decodes instead. The result is the second release either way.
TEST_F(RestoreTest, AnUpdateTakesItsTrialRestoresUnlessChanged) {
    enum class Change { inPlace, replaced };
    class ChangingTrials : public RecordingView {
    public:
        ChangingTrials(const CString& game, Change change) : RecordingView(game), m_change(change) {}
        int ShowMessage(const CString& text, const CString& caption, unsigned flags) override {
            if (text == msg::kAskUpdate) {
                std::vector<std::filesystem::path> found;
                for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::current_path()))
                    if (e.path().filename().string().rfind("restore-trial-", 0) == 0) found.push_back(e.path());
                trials = static_cast<int>(found.size());
                for (const std::filesystem::path& trial : found)
                    if (trial.filename().string() == "restore-trial-art.rcf") ChangeTrial(trial);
            }
            return RecordingView::ShowMessage(text, caption, flags);
        }
        int trials = 0, changed = 0, refused = 0;

    private:
        void ChangeTrial(const std::filesystem::path& trial) {
            const CString path = FromNativePath(trial);
            Bytes bytes = ReadFileBytes(path);
            if (bytes.empty()) {  // held without sharing
                ++refused;
                return;
            }
            bytes[bytes.size() / 2] ^= 0x5A;
            if (m_change == Change::inPlace) {
                WriteFileBytes(path, bytes);
            } else {
                const std::filesystem::path other = trial.parent_path() / "other";
                WriteFileBytes(FromNativePath(other), bytes);
                std::filesystem::rename(other, trial);
            }
            ++changed;
        }
        Change m_change;
    };
    for (Change change : {Change::inPlace, Change::replaced}) {
        SCOPED_TRACE(change == Change::inPlace ? "written in place" : "replaced under its name");
        Installation inst;
        Install(inst);
        inst.UseSecondRelease();
        if (PathExists(inst.dir.Path() + L"\\patch\\manifest.txt")) GTEST_SKIP() << "the second release has a manifest: no trial";
        ChangingTrials view(inst.game, change);
        EXPECT_EQ(inst.Run(view), kRunComplete);
        EXPECT_EQ(view.trials, 4) << "a trial for each archive, kept until the restore";
#ifdef _WIN32
        EXPECT_EQ(view.refused, 1) << "the held trial opens for nobody else";
#else
        EXPECT_EQ(view.changed, 1);
#endif
        std::string diff;
        EXPECT_TRUE(SameTree(inst.game, inst.demo + L"\\expected2", diff, {"setup-restore"})) << diff;
        ExpectRestoreData(inst.game, inst.demo + L"\\game", kAllRewritten, "second release");
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::current_path()))
            EXPECT_NE(e.path().filename().string().rfind("restore-trial-", 0), 0u) << "left behind: " << e.path();
    }
}

TEST_F(RestoreTest, RefusalsLeaveTheGameAsItWas) {
    const auto restorePatch = [](Installation& i, const wchar_t* archive) {
        return i.game + L"\\" + RestoreData::PatchName(archive);
    };
    struct Case {
        const char* what;
        bool install;  // first
        std::function<void(Installation&)> arrange;
        std::function<CString(Installation&)> message;
    } cases[] = {
        {"no restore data: a game patched by hand", false,
         [](Installation& i) {
             for (const CString& name : kAllRewritten) WriteFileBytes(i.game + L"\\" + name, ReadFileBytes(i.Expected() + L"\\" + name));
         },
         [](Installation&) { return CString(msg::kNoRestoreData); }},
        {"restore data damaged: a byte of a patch", true, [&](Installation& i) { Flip(restorePatch(i, L"art.rcf"), 40); },
         [&](Installation& i) { return CString::Formatted(msg::kRestoreDataDamaged, restorePatch(i, L"art.rcf")); }},
        {"restore data damaged: a patch missing", true, [&](Installation& i) { CFile::Remove(restorePatch(i, L"movies.rcf")); },
         [&](Installation& i) { return CString::Formatted(msg::kRestoreDataDamaged, restorePatch(i, L"movies.rcf")); }},
        {"restore data damaged: the manifest", true,
         [](Installation& i) { WriteFileBytes(i.game + L"\\setup-restore\\manifest.txt", Bytes(30, 'x')); },
         [](Installation& i) { return CString::Formatted(msg::kRestoreDataDamaged, i.game + L"\\setup-restore\\manifest.txt"); }},
        {"restore data of a later program", true,
         [](Installation& i) {
             const std::string text = "format 2\n";
             WriteFileBytes(i.game + L"\\setup-restore\\manifest.txt", Bytes(text.begin(), text.end()));
         },
         [](Installation&) { return CString(msg::kRestoreDataNewer); }},
        {"an archive changed since (a store's file check)", true,
         [](Installation& i) { Flip(i.game + L"\\01audio.rcf", 500); },
         [](Installation&) { return CString::Formatted(msg::kRestoreDataStale, L"01audio.rcf"); }},
    };
    for (const Case& c : cases) {
        Installation inst;
        if (c.install) Install(inst);
        c.arrange(inst);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        RestoreView view(inst.game);
        EXPECT_EQ(inst.Run(view), kRunFailed) << c.what;
        ExpectSameTree(inst.game, before, c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, c.message(inst)) << c.what;
        EXPECT_EQ(view.messages[0].caption, msg::kErrorCaption) << c.what;
        EXPECT_FALSE(PathExists(L"temp")) << c.what;
    }
}

TEST_F(RestoreTest, EachArchiveIsDecidedOnItsOwn) {
    {
        // A store put one archive back: the others are restored.
        Installation inst;
        Install(inst);
        WriteFileBytes(inst.Game(L"00audio.rcf"), ReadFileBytes(inst.demo + L"\\game\\00audio.rcf"));
        RestoreView view(inst.game);
        EXPECT_EQ(inst.Run(view), kRunComplete);
        ExpectOriginal(inst, "one archive original already");
        EXPECT_EQ(std::count(view.statuses.begin(), view.statuses.end(), CString(L"正在恢复00audio.rcf")), 0);
    }
    {
        // Every archive original already, restore data still there.
        Installation inst;
        Install(inst);
        for (const CString& name : kAllRewritten) WriteFileBytes(inst.game + L"\\" + name, ReadFileBytes(inst.demo + L"\\game\\" + name));
        RestoreView view(inst.game);
        EXPECT_EQ(inst.Run(view), kRunComplete);
        ExpectOriginal(inst, "every archive original already: the restore data goes");
    }
    {
        // The original game, never patched.
        Installation inst;
        RestoreView view(inst.game);
        EXPECT_EQ(inst.Run(view), kRunComplete);
        ExpectOriginal(inst, "never patched");
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, msg::kAlreadyOriginal);
    }
    {
        // Installed again over a game whose art.rcf was put back: the new
        // restore data covers all four again.
        Installation inst;
        Install(inst);
        WriteFileBytes(inst.Game(L"art.rcf"), ReadFileBytes(inst.demo + L"\\game\\art.rcf"));
        Install(inst);
        ExpectInstalled(inst, "art.rcf reinstalled");
    }
}

TEST_F(RestoreTest, AFolderOfThePlayersOfTheRestoreDataName) {
    Installation inst;
    MakeFolder(inst.game + L"\\setup-restore");
    WriteFileBytes(inst.game + L"\\setup-restore\\notes.txt", Pattern(20, 1));
    const CString before = inst.dir.Path() + L"\\before";
    CopyTree(inst.game, before);
    RecordingView view(inst.game);
    EXPECT_EQ(inst.Run(view), kRunFailed);
    ExpectSameTree(inst.game, before, "the player's folder");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kNameTaken, inst.game + L"\\setup-restore"));
}

TEST_F(RestoreTest, InterruptedRestoresAreCompleted) {
    // A restore cut in its commit: two archives restored, the rest of the
    // commit and the removal of the restore data to do. The next run
    // finishes it and says what that run was; the restore an update begins
    // with is followed by the installation, unless the original is asked for.
    struct Case {
        const char* line;  // the record's commit line
        bool restoreAsked;
        const wchar_t* message;
        bool installed;  // else the original
    };
    const Case cases[] = {
        {"commit restore", false, msg::kRestoreComplete, false},
        {"commit restore", true, msg::kRestoreComplete, false},
        {"commit restore, then install", false, msg::kComplete, true},
        {"commit restore, then install", true, msg::kRestoreComplete, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.line) + (c.restoreAsked ? ", a restore asked" : ", Start");
        Installation inst;
        Install(inst);
        for (const wchar_t* name : {L"00audio.rcf", L"01audio.rcf"})
            WriteFileBytes(inst.Game(name), ReadFileBytes(inst.demo + L"\\game\\" + name));
        for (const wchar_t* name : {L"movies.rcf", L"art.rcf"})
            WriteFileBytes(inst.Game(name) + L".new", ReadFileBytes(inst.demo + L"\\game\\" + name));
        const std::string record = "patch-setup-record 1\n" + std::string(c.line) +
            "\n00audio.rcf.new > 00audio.rcf\n01audio.rcf.new > 01audio.rcf\n"
            "movies.rcf.new > movies.rcf\nart.rcf.new > art.rcf\ndelete setup-restore\\00audio.patch\n"
            "delete setup-restore\\01audio.patch\ndelete setup-restore\\movies.patch\ndelete setup-restore\\art.patch\n"
            "delete setup-restore\\manifest.txt\ndelete setup-restore\\setup-restore.marker\n";
        WriteFileBytes(inst.Game(L"setup.record"), Bytes(record.begin(), record.end()));
        RecordingView start(inst.game);
        RestoreView restore(inst.game);
        RecordingView& view = c.restoreAsked ? restore : start;
        EXPECT_EQ(inst.Run(view), kRunComplete) << what;
        ASSERT_EQ(view.messages.size(), 1u) << what;
        EXPECT_EQ(view.messages[0].text, c.message) << what;
        if (c.installed) {
            ExpectInstalled(inst, what);
        } else {
            ExpectOriginal(inst, what);
        }
    }
}
