// What a run needs free, computed before anything is touched, holds what the
// run then writes: on the demo, with and without the patch set's manifest,
// and for a restore.
#include <gtest/gtest.h>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/space_check.h"
#include "patchset/manifest.h"
#include "tests/install/installation.h"

namespace {

class SpaceNeedTest : public DemoTest {};

std::uint64_t Size(const CString& path) { return ReadFileBytes(path).size(); }

std::uint64_t FolderBytes(const CString& folder) {
    std::vector<FolderItem> items;
    std::uint64_t total = 0;
    if (ListFolder(folder, items))
        for (const FolderItem& item : items)
            if (!item.isFolder) total += Size(folder + L"\\" + item.name);
    return total;
}

}  // namespace

TEST_F(SpaceNeedTest, TheNeedHoldsWhatTheRunWrites) {
    for (const bool withManifest : {false, true}) {
        Installation inst;
        if (withManifest) {
            PatchManifest manifest;
            for (const CString& name : kAllRewritten) {
                PatchManifest::Archive a{ToUtf8(name), {}, {}};
                ASSERT_TRUE(DigestFile(inst.Game(name), a.original) && DigestFile(inst.Expected() + L"\\" + name, a.result));
                manifest.archives.push_back(a);
            }
            WriteManifest(kManifestPath, manifest);
        }
        const SpaceNeed need = ComputeSpaceNeed(inst.game, false);
        std::uint64_t originals = 0;
        for (const CString& name : kAllRewritten) originals += Size(inst.Game(name));

        RecordingView view(inst.game);
        ASSERT_EQ(inst.Run(view), kRunComplete);
        // Before the commit the new archives and the restore data stood
        // beside the originals: what the run needed beside the game.
        std::uint64_t written = FolderBytes(inst.game + L"\\setup-restore");
        for (const CString& name : kAllRewritten) written += Size(inst.Game(name));
        EXPECT_GE(need.game, written) << withManifest;
        EXPECT_LE(need.game, 2 * (originals + written) + (32u << 20)) << withManifest << ": not far above it";
        // The workspace held at least the plain replacement files.
        EXPECT_GE(need.workspace, FolderBytes(L"patch\\art")) << withManifest;

        // A restore needs the originals it gives back.
        const SpaceNeed back = ComputeSpaceNeed(inst.game, true);
        EXPECT_GE(back.game, originals);
        EXPECT_LE(back.game, originals + (32u << 20));
        EXPECT_EQ(back.workspace, 0u);
    }
}

TEST_F(SpaceNeedTest, LargeStatedSizesAddUpWithoutWrapping) {
    // The restore data states the largest originals a manifest may: the
    // restore's need is their sum, not what is left after a wrap.
    Installation inst;
    RecordingView view(inst.game);
    ASSERT_EQ(inst.Run(view), kRunComplete);
    const CString path = inst.game + L"\\setup-restore\\manifest.txt";
    PatchManifest manifest;
    ASSERT_EQ(ReadManifest(path, manifest), ManifestStatus::ok);
    for (PatchManifest::Archive& a : manifest.archives) a.result.size = kLargestStatedSize;
    CFile::Remove(path);
    WriteManifest(path, manifest);
    EXPECT_GE(ComputeSpaceNeed(inst.game, true).game, 4 * kLargestStatedSize);
    EXPECT_GE(ComputeSpaceNeed(inst.game, false).game, 4 * kLargestStatedSize) << "an installation would restore first";
}
