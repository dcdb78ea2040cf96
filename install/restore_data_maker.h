#pragma once
// The restore data an installation leaves (restore_data.h): for each archive
// it replaces, the patch from the new file back to the original, made from
// what the rebuild kept of it on threads beside the rebuilds and verified
// by decoding before the commit; then the folder's new manifest.
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "archive/game_file_operation.h"
#include "archive/kept_ranges.h"
#include "framework/cstring.h"
#include "install/archive_state.h"
#include "install/background_work.h"
#include "install/commit_protocol.h"
#include "install/restore_data.h"
#include "install/run_archives.h"
#include "install/run_view.h"
#include "patchset/decode_check.h"
#include "patchset/hash_thread.h"
#include "patchset/manifest.h"

class RestoreDataMaker {
public:
    RestoreDataMaker(RunView& view, CString gameFolder, RestoreData& restore)
        : m_view(view), m_folder(std::move(gameFolder)), m_restore(restore) {}

    // Every original the installation replaces (what `game` does not find
    // patched) goes into the manifest with its digest: the check hashed it
    // already, or a job beside the rebuilds does ("art.rcf"'s on a thread of
    // its own; a delta archive's by the verification of its restore patch,
    // from the reads that compare it). An original
    // the check took by its size fails the run there unless it has the
    // digest the check expects.
    void Plan(const GameCheck& game);
    // A delta archive's new file is complete (closed, not yet flushed): what
    // it kept of the original are its patch's copies from it (`patch`, in
    // the patch set). Beside the next rebuilds, on a thread of the archive's
    // own, a job flushes the file, then makes and verifies its restore
    // patch; Write waits for it, so the file is durable before the commit.
    void DeltaRebuilt(const DeltaArchive& row, const CString& patch);
    // Follows the engine's rebuild of "art.rcf" into kArtReady: the new
    // archive's digest from the bytes the engine writes, its restore patch
    // from the planned layout on a thread of its own, then the patch's
    // verification while the engine flushes the new file.
    void WatchArtRebuild(PackFileOperation::GameFileOperation& engine);
    // The rebuilt "art.rcf" is complete and flushed.
    void ArtRebuilt() { Replacing(kArt).done = true; }

    // The new manifest beside the old one (every archive this run replaces,
    // with its verified restore patch, and the entries already there for
    // archives this run leaves as they are, when they still describe them),
    // and the renames and deletions that put it in place added to `commit`.
    // `before`: the restore data as the run found it.
    void Write(GameCheck& game, RestoreData::Status before, CommitProtocol& commit);

    // Drops the jobs not started and waits for the running one; never throws.
    void Cancel() noexcept {
        for (BackgroundWork& jobs : m_deltaJobs) jobs.Cancel();
        m_artDigests.Cancel();
        m_artPatch.Cancel();
    }

private:
    // An archive the installation replaces, and what its restore data is
    // made of. Filled in by the run and by jobs beside it.
    struct Replaced {
        CString archive;  // "00audio.rcf"
        CString output;   // its new file: "00audio.rcf.new", "art.rcf.ready"
        PackFileOperation::KeptRanges kept;  // what the rebuild kept of the original
        FileDigest original, installed, patch;
        bool originalKnown = false;  // `original` holds the original's digest
        // The check took the original by its size: the digest it must have,
        // and its stamp at the check (ArchiveCheck::confirm).
        std::optional<FileDigest> confirm;
        FileStamp confirmStamp;
        bool done = false;      // rebuilt: its output complete (flushed once its jobs are done)
        bool verified = false;  // its restore patch verified against the output
    };

    CString Game(const CString& fileName) const { return m_folder + L"\\" + fileName; }
    Replaced& Replacing(const CString& archive);
    void DigestOriginal(Replaced& r) const;
    void MakeRestorePatchOf(Replaced& r, std::uint64_t rebuiltSize) const;
    void VerifyRestorePatchOf(Replaced& r) const;
    void VerifyArtRestorePatch(Replaced& r, const CString& rebuilt, SourceAccess access) const;

    RunView& m_view;
    const CString m_folder;
    RestoreData& m_restore;
    std::vector<std::unique_ptr<Replaced>> m_replaced;  // in the order of the run
    std::uint32_t m_count = 0;  // the phase's read-out
    // Each delta archive's restore patch, made and verified beside the
    // rebuilds, and its new file hashed: in kDeltaArchives order.
    std::array<BackgroundWork, std::size(kDeltaArchives)> m_deltaJobs;
    BackgroundWork m_artDigests;    // art.rcf's digests: the original's, and the new one's once written
    std::unique_ptr<RebuiltHash> m_artBytes;  // the new art.rcf, hashed as the engine writes it
    BackgroundWork m_artPatch;      // art.rcf's restore patch, made and verified
};
