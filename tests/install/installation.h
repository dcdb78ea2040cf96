#pragma once
// A scratch folder laid out like a patch distribution (the current folder,
// holding the demo's "patch"), with a copy of the demo game in "game"; runs
// go through the worker with a recording view.
#include <gtest/gtest.h>

#include <functional>

#include "framework/fs.h"
#include "framework/thread.h"
#include "install/install_thread.h"
#include "install/restore_data.h"
#include "patchset/manifest.h"
#include "patchset/restore_patch.h"
#include "text/messages.h"
#include "tests/install/recording_view.h"
#include "tests/support/demo.h"

// A test on the generated demo; skipped where DEMO_DIR is not set.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DemoFolder().IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixture generates it)";
    }
};

struct Installation {
    ScratchFolder dir;
    CString demo;
    CString game = dir.Path() + L"\\game";

    // The demo's game and, as the current folder's patch set, its first
    // release; `demoFolder` another demo than the standard one.
    explicit Installation(const CString& demoFolder = DemoFolder()) : demo(demoFolder) {
        CopyTree(demo + L"\\game", game);
        CopyTree(demo + L"\\dist\\patch", dir.Path() + L"\\patch");
    }
    // The demo's second release becomes the current folder's patch set.
    void UseSecondRelease() const {
        RemoveTree(dir.Path() + L"\\patch");
        CopyTree(demo + L"\\dist2\\patch", dir.Path() + L"\\patch");
    }
    unsigned Run(RecordingView& view) {
        CWinThread worker(InstallThreadProc, &view);
        return worker.Wait();
    }
    CString Game(const wchar_t* name) const { return game + L"\\" + name; }
    CString Expected() const { return demo + L"\\expected"; }
};

// A view on which the player asks for the original back.
struct RestoreView : RecordingView {
    explicit RestoreView(const CString& game) : RecordingView(game) { request.kind = RunRequest::restore; }
};

// Installs the release into the installation's game; the run must complete.
inline void Install(Installation& inst) {
    RecordingView view(inst.game);
    ASSERT_EQ(inst.Run(view), kRunComplete);
}

inline void ExpectSameTree(const CString& a, const CString& b, const char* what) {
    std::string diff;
    EXPECT_TRUE(SameTree(a, b, diff)) << what << ": " << diff;
}

// A commit interrupted with "art.rcf" still to replace, which cannot be
// replaced now (a folder of files stands in its place): the next run stops
// with the unfinished commit's message, which this returns.
inline CString ArrangeAStuckCommit(const Installation& i) {
    const std::string record = "patch-setup-record 1\ncommit\nart.rcf.ready > art.rcf\n";
    WriteFileBytes(i.Game(L"setup.record"), Bytes(record.begin(), record.end()));
    WriteFileBytes(i.Game(L"art.rcf.ready"), ReadFileBytes(i.Expected() + L"\\art.rcf"));
    RemoveTree(i.Game(L"art.rcf"));
    MakeFolder(i.Game(L"art.rcf\\x"));  // not even an empty folder gives way
    return CString::Formatted(msg::kCommitUnfinished, i.Game(L"art.rcf"));
}

// The archives of every installation of the demo, in the order of the run.
inline const std::vector<CString> kAllRewritten = {L"00audio.rcf", L"01audio.rcf", L"movies.rcf", L"art.rcf"};

// The patch set's manifest with its archives only (the demo's originals and
// results, sizes and SHA-256), so that the check goes by it; `change`, when
// given, changes each archive's line first, and `finish` the whole manifest
// before it is written.
inline void WriteArchivesManifest(const Installation& i, const std::function<void(PatchManifest::Archive&)>& change = {},
                                  const std::function<void(PatchManifest&)>& finish = {}) {
    PatchManifest m;
    for (const CString& name : kAllRewritten) {
        PatchManifest::Archive a;
        a.name = ToUtf8(name);
        ASSERT_TRUE(DigestFile(i.demo + L"\\game\\" + name, a.original));
        ASSERT_TRUE(DigestFile(i.Expected() + L"\\" + name, a.result));
        if (change) change(a);
        m.archives.push_back(a);
    }
    if (finish) finish(m);
    WriteManifest(i.dir.Path() + L"\\patch\\manifest.txt", m);
}

// The restore data in `game` covers exactly the archives `covered` (none:
// there is no restore data folder), applies to them as they are, and gives
// back the archives of the same names in `originals`, by decoding.
inline void ExpectRestoreData(const CString& game, const CString& originals, const std::vector<CString>& covered,
                              const std::string& what) {
    RestoreData restore(game);
    if (covered.empty()) {
        EXPECT_FALSE(FolderExists(restore.Folder())) << what << ": no restore data";
        return;
    }
    ASSERT_EQ(restore.Load(), RestoreData::Status::ok) << what;
    ASSERT_EQ(restore.Manifest().archives.size(), covered.size()) << what;
    std::vector<FolderItem> items;
    ListFolder(restore.Folder(), items);
    EXPECT_EQ(items.size(), covered.size() + 2) << what << ": the patches, the manifest and the marker";
    for (const CString& name : covered) {
        const PatchManifest::Archive* entry = restore.Find(name);
        ASSERT_NE(entry, nullptr) << what << ": " << ToUtf8(name);
        const CString patch = restore.Path(RestoreData::PatchName(name));
        EXPECT_EQ(VerifyRestorePatch(game + L"\\" + name, patch, originals + L"\\" + name), DecodeCheck::matches)
            << what << ": " << ToUtf8(name);
        FileDigest installed, original;
        ASSERT_TRUE(DigestFile(game + L"\\" + name, installed) && DigestFile(originals + L"\\" + name, original)) << what;
        EXPECT_EQ(entry->original, installed) << what << ": what it applies to, " << ToUtf8(name);
        EXPECT_EQ(entry->result, original) << what << ": what it gives back, " << ToUtf8(name);
    }
}

// After an installation of the demo: the expected archives, and restore
// data for `covered` that gives the demo's original back.
inline void ExpectInstalled(const Installation& inst, const std::string& what,
                            const std::vector<CString>& covered = kAllRewritten) {
    std::string diff;
    EXPECT_TRUE(SameTree(inst.game, inst.Expected(), diff, {"setup-restore"})) << what << ": " << diff;
    ExpectRestoreData(inst.game, inst.demo + L"\\game", covered, what);
}
