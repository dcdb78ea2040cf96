// What the run does with files it cannot trust: restore data whose patch
// would decode to more than its manifest says (a bomb), and run records it
// did not write (planted beside files of the names a commit renames). Real
// zlib and decoder, on the generated demo.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/archive_state.h"
#include "install/install_thread.h"
#include "install/restore_data.h"
#include "install/run_record.h"
#include "patchset/decode_check.h"
#include "patchset/manifest.h"
#include "patchset/restore_patch.h"
#include "text/messages.h"
#include "tests/install/installation.h"
#include "xdelta/io.h"
#include "xdelta/vcdiff_reader.h"
#include "xdelta/vcdiff_writer.h"

namespace {

// Puts altered files in the way of real runs and expects the run to stop with one message and
// leave the game folder as it was. A typical test builds an Installation, plants its file or
// record, copies the game folder to a sibling named before, runs, and compares the two trees.
// Because the copy comes after the planting, the planted files must survive untouched too; an
// archive changed during the run is left out of the comparison. RunRecordTest works on text alone,
// passing records through Parse and Format.
class TrustTest : public DemoTest {};

// A patch of `windows` windows, each 16 MiB of one byte repeated: a few
// bytes that decode to `windows` x 16 MiB.
Bytes Bomb(std::uint32_t windows) {
    // Collects the patch in memory. The writer is constructed on it, so it is declared first and
    // outlives the writer.
    struct Out final : xdelta::TargetOutput {
        Bytes bytes;
        xdelta::Result Write(const std::uint8_t* data, std::size_t size) override {
            bytes.insert(bytes.end(), data, data + size);
            return XDELTA_OK;
        }
    } out;
    xdelta::PatchWriter writer(out, 0);
    EXPECT_EQ(writer.WriteHeader(), XDELTA_OK);
    // One 16 MiB buffer serves every window, so the decoded size can reach gigabytes without ever
    // being held in memory.
    const Bytes run(xdelta::kMaxTargetWindow, 0x42);
    for (std::uint32_t i = 0; i < windows; ++i) {
        xdelta::WindowBuilder window;
        window.Add(run.data(), static_cast<std::uint32_t>(run.size()));
        EXPECT_EQ(writer.WriteWindow(window, false, nullptr), XDELTA_OK);
    }
    return out.bytes;
}

// The restore data's manifest with the file line of `file` made to match
// what is in the folder now: only the sizes tell.
void Rehash(Installation& inst, const std::string& file) {
    const CString path = inst.game + L"\\setup-restore\\manifest.txt";
    PatchManifest manifest;
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(ReadManifest(path, manifest), ManifestStatus::ok);
    for (PatchManifest::File& f : manifest.files)
        if (f.path == file) {
            // Only the digest of the file itself is renewed. The archives' stated sizes stay as
            // they were, and a name that matches no entry leaves the manifest's content unchanged.
            ASSERT_TRUE(DigestFile(inst.game + L"\\setup-restore\\" + FromUtf8(file), f.digest));
        }
    CFile::Remove(path);
    WriteManifest(path, manifest);
}

// Every file of the folder with its bytes, for "nothing changed".
void ExpectUnchanged(const CString& folder, const CString& before, const std::string& what) {
    ExpectSameTree(folder, before, what.c_str());
}

}  // namespace

TEST_F(TrustTest, RestoreDataThatDecodesToMoreThanItsManifestSaysIsDamaged) {
    Installation inst;
    Install(inst);
    const CString patch = inst.game + L"\\setup-restore\\00audio.patch";
    WriteFileBytes(patch, Bomb(64));  // 1 GiB, for an original of a few KB
    // Must follow the write, since it digests the patch as it then stands. Without it the old
    // digest would already give the patch away, and the size would not be what is tested.
    Rehash(inst, "00audio.patch");
    std::uint64_t stated = 0;
    ASSERT_TRUE(PatchOutputSize(patch, stated));
    // Confirms the premise before the run: 64 x 16,777,216 = 1,073,741,824 bytes stated by the
    // patch.
    ASSERT_EQ(stated, 64ull * xdelta::kMaxTargetWindow);
    const CString before = inst.dir.Path() + L"\\before";
    // Taken after the patch and manifest were replaced, so the comparisons below expect the bomb
    // itself to be still there. The copy lies beside the game folder, not in it.
    CopyTree(inst.game, before);

    // A restore: refused before anything is decoded or written.
    RestoreView view(inst.game);
    EXPECT_EQ(inst.Run(view), kRunFailed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kRestoreDataDamaged, patch));
    ExpectUnchanged(inst.game, before, "after the restore");

    // The check (--check): the restore data is damaged, and no trial is made of it.
    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    ASSERT_TRUE(libraries.IsValid());
    // Starts empty and must be empty afterwards: a trial decode would have to leave its mark here
    // or in the game folder, and both are looked at.
    const CString scratch = inst.dir.Path() + L"\\scratch";
    ASSERT_TRUE(CreateFolder(scratch));
    const GameCheck game = CheckGameFolder(inst.game, libraries, scratch);
    // Freed before the expectations, because a failed ASSERT below would return without reaching a
    // later call.
    FreePatchLibraries(libraries);
    EXPECT_EQ(game.restore, RestoreData::Status::damaged);
    std::vector<FolderItem> items;
    ASSERT_TRUE(ListFolder(scratch, items));
    EXPECT_TRUE(items.empty());
    ExpectUnchanged(inst.game, before, "after the check");

    // The restore patch's own decode stops at the manifest's size: nothing
    // written, whatever the caller checked before.
    PatchManifest manifest;
    ASSERT_EQ(ReadManifest(inst.game + L"\\setup-restore\\manifest.txt", manifest), ManifestStatus::ok);
    const CString output = inst.dir.Path() + L"\\out.bin";
    FileDigest digest;
    // Called directly, past the checks a run makes first. The limit is the result size in the
    // restore manifest, which is the size of the original archive, so the decode has to fail on
    // its own.
    EXPECT_EQ(ApplyRestorePatch(inst.Game(L"00audio.rcf"), patch, output, manifest.FindArchive("00audio.rcf")->result.size, nullptr,
                                digest),
              XDELTA_CORRUPT);
    EXPECT_FALSE(PathExists(output));
}

TEST_F(TrustTest, APlantedRecordIsNotActedOn) {
    const auto junk = [](Installation& i) { WriteFileBytes(i.Game(L"art.rcf.ready"), Pattern(70000, 3)); };
    // A record of the current format naming the planted file with its own digest.
    const auto bound = [](Installation& i, RunRecord::Run run) {
        RunRecord::Commit c;
        c.run = run;
        c.moves.push_back({L"art.rcf.ready", L"art.rcf"});
        FileDigest d;
        // Digests the file as it is at this moment, so the row must have written art.rcf.ready
        // before it calls bound.
        EXPECT_TRUE(DigestFile(i.Game(L"art.rcf.ready"), d));
        c.Bind(L"art.rcf.ready", d);
        // These exist only after an installation, which is why the loop installs before it calls
        // arrange.
        for (const wchar_t* name : {L"setup-restore\\art.patch", L"setup-restore\\manifest.txt", L"setup-restore\\setup-restore.marker"}) {
            c.deletes.push_back(name);
            EXPECT_TRUE(DigestFile(i.Game(name), d));
            c.Bind(name, d);
        }
        return RunRecord::Format(c);
    };
    struct Case {
        const char* what;
        bool request;  // a restore asked for
        std::function<std::string(Installation&)> arrange;
    } cases[] = {
        {"an earlier format's restore commit that deletes the restore data", true,
         [&](Installation& i) {
             junk(i);
             return std::string("patch-setup-record 1\ncommit restore\nart.rcf.ready > art.rcf\ndelete setup-restore\\art.patch\n"
                                "delete setup-restore\\manifest.txt\ndelete setup-restore\\setup-restore.marker\n");
         }},
        {"an earlier format's installation commit", false,
         [&](Installation& i) {
             junk(i);
             return std::string("patch-setup-record 1\ncommit\nart.rcf.ready > art.rcf\n");
         }},
        {"an earlier format's restore commit of the restore data alone", false,
         [](Installation&) {
             return std::string("patch-setup-record 1\ncommit restore\ndelete setup-restore\\art.patch\n"
                                "delete setup-restore\\manifest.txt\ndelete setup-restore\\setup-restore.marker\n");
         }},
        {"the current format, every digest right, the file no manifest's", true,
         [&](Installation& i) {
             junk(i);
             // The record is built from the junk itself, so its digests all match. The refusal has
             // to come from the content being known to no manifest.
             return bound(i, RunRecord::Run::restore);
         }},
        {"the current format, the planted file another than the record's", false,
         [&](Installation& i) {
             // The record is formatted while art.rcf.ready is a copy of art.rcf, and junk then
             // overwrites that copy. The digest in the record therefore belongs to content that is
             // no longer there.
             WriteFileBytes(i.Game(L"art.rcf.ready"), ReadFileBytes(i.Game(L"art.rcf")));
             const std::string text = bound(i, RunRecord::Run::install);
             junk(i);
             return text;
         }},
    };
    for (const Case& c : cases) {
        Installation inst;
        Install(inst);
        const std::string record = c.arrange(inst);
        WriteFileBytes(inst.Game(L"setup.record"), Bytes(record.begin(), record.end()));
        // Copied once the record is in place, so the refused run must leave setup.record and
        // art.rcf.ready where they are as well.
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        RecordingView view(inst.game);
        if (c.request) view.request.kind = RunRequest::restore;
        EXPECT_EQ(inst.Run(view), kRunFailed) << c.what;
        ExpectUnchanged(inst.game, before, c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kRecordUnproven, inst.Game(L"setup.record"))) << c.what;
        // The path is relative to the current folder, not the game folder: the refused run leaves
        // no workspace behind either.
        EXPECT_FALSE(PathExists(L"temp")) << c.what;
    }
}

TEST(RunRecordTest, SizesAndNamesOfARecordAreChecked) {
    // The moves and deletions Parse is given to hold a record against; the rows name no others.
    const RunRecord::Commit allowed = [] {
        RunRecord::Commit a;
        a.moves.push_back({L"art.rcf.ready", L"art.rcf"});
        a.deletes.push_back(L"setup-restore\\art.patch");
        return a;
    }();
    // Has the length of a SHA-256 digest in hexadecimal. No file is hashed here, so any
    // well-formed value will do.
    const std::string sha(64, 'a');
    struct Case {
        const char* what;
        std::string text;
        // The size rows sit on the edges: 1125899906842624 is 2^50 and still accepted, one more is
        // not. 2^64 - 1 is the largest 64-bit value, and 2^64 would become 0 if the parser let it
        // wrap.
        RunRecord::State state;
    } cases[] = {
        {"a move and a deletion with digests", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf 12 " + sha +
                                                   "\ndelete setup-restore\\art.patch 0 " + sha + "\n",
         RunRecord::State::committing},
        {"the largest size a record states", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf 1125899906842624 " + sha + "\n",
         RunRecord::State::committing},
        {"a size past it", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf 1125899906842625 " + sha + "\n",
         RunRecord::State::unreadable},
        {"2^64 - 1", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf 18446744073709551615 " + sha + "\n",
         RunRecord::State::unreadable},
        {"2^64", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf 18446744073709551616 " + sha + "\n",
         RunRecord::State::unreadable},
        {"a digest missing", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf\n", RunRecord::State::unreadable},
        {"a short digest", "patch-setup-record 2\ncommit\nart.rcf.ready > art.rcf 12 abc\n", RunRecord::State::unreadable},
        {"the earlier format", "patch-setup-record 1\ncommit\nart.rcf.ready > art.rcf\n", RunRecord::State::committing},
        {"the earlier format with a digest", "patch-setup-record 1\ncommit\nart.rcf.ready > art.rcf 12 " + sha + "\n",
         RunRecord::State::unreadable},
        {"a name twice", "patch-setup-record 1\ncommit\nart.rcf.ready > art.rcf\nart.rcf.ready > art.rcf\n", RunRecord::State::unreadable},
        {"working", "patch-setup-record 2\nworking\n", RunRecord::State::working},
    };
    for (const Case& c : cases) {
        RunRecord::Commit commit;
        EXPECT_EQ(RunRecord::Parse(c.text, allowed, commit), c.state) << c.what;
        // Only records with digests go round again, and they must come back character for
        // character. The accepted row in the earlier format has no digest and is left out.
        if (c.state == RunRecord::State::committing && c.text.find(sha) != std::string::npos) {
            RunRecord::Commit again;
            EXPECT_EQ(RunRecord::Parse(RunRecord::Format(commit), allowed, again), RunRecord::State::committing) << c.what;
            EXPECT_EQ(RunRecord::Format(again), c.text) << c.what;
        }
    }
}

TEST_F(TrustTest, AnArchiveChangedDuringTheRunIsToldAsSuch) {
    // With the patch set's manifest the check hashes the archives, and a
    // change of the same size is seen too.
    struct Case {
        const char* what;
        const wchar_t* archive;
        // The status text at which the change is made, which fixes the moment within the run.
        const wchar_t* atStatus;
        bool manifest;
        std::function<void(const CString& path)> change;
    } cases[] = {
        {"an auxiliary archive removed", L"01woi.rcf", L"正在生成恢复数据", false, [](const CString& p) { CFile::Remove(p); }},
        {"a rewritten archive grown after its decode", L"00audio.rcf", L"正在处理art.rcf", false,
         [](const CString& p) {
             Bytes b = ReadFileBytes(p);
             b.push_back(1);
             WriteFileBytes(p, b);
         }},
        {"bytes of an archive changed before its decode", L"01audio.rcf", L"正在处理01audio.rcf", true,
         [](const CString& p) {
             Bytes b = ReadFileBytes(p);
             // XOR with a nonzero value always alters the byte and keeps the size, so only a
             // digest can show the change. This row therefore needs the manifest.
             b[b.size() / 2] ^= 0x5A;
             WriteFileBytes(p, b);
         }},
    };
    for (const Case& c : cases) {
        Installation inst;
        if (c.manifest) WriteArchivesManifest(inst);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        RecordingView view(inst.game);
        bool changed = false;
        view.onStatus = [&](const CString& status) {
            // The flag keeps the change to a single time should the same status be shown again.
            if (status == c.atStatus && !changed) {
                c.change(inst.Game(c.archive));
                changed = true;
            }
        };
        EXPECT_EQ(inst.Run(view), kRunFailed) << c.what;
        // Without this, a status text that never appeared would go unnoticed if the run failed for
        // some other reason.
        EXPECT_TRUE(changed) << c.what;
        std::string diff;
        // The changed archive is excepted because the test itself altered it; everything else must
        // be as before the run.
        EXPECT_TRUE(SameTree(inst.game, before, diff, {ToUtf8(c.archive)})) << c.what << ": " << diff;
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kArchiveChanged, inst.Game(c.archive))) << c.what;
    }
}

TEST_F(TrustTest, AnArtEntrysPatchThatWouldMakeMoreThanAnEntryHoldsIsDamaged) {
    Installation inst;
    const CString patch = L"patch\\art\\0001ABCD.compress";
    // 257 x 16 MiB is 4,311,744,512 bytes. A total kept in 32 bits would come out as 16,777,216
    // and look like an ordinary entry.
    WriteFileBytes(patch, Bomb(257));  // 4 GiB and 16 MiB
    const CString before = inst.dir.Path() + L"\\before";
    CopyTree(inst.game, before);
    RecordingView view(inst.game);
    EXPECT_EQ(inst.Run(view), kRunFailed);
    ExpectUnchanged(inst.game, before, "the game");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kPatchDamaged, patch));
    // The run has to stop without leaving its workspace in the current folder.
    EXPECT_FALSE(PathExists(L"temp"));
}
