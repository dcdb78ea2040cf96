#include "install/restore_data_maker.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/failure_messages.h"
#include "install/run_failure.h"
#include "install/run_files.h"
#include "install/run_progress.h"
#include "patchset/restore_patch.h"
#include "text/messages.h"

namespace {

// Decoded against the new file, the restore patch must give the original
// byte for byte.
void ThrowUnlessMatches(DecodeCheck check, const CString& rebuilt) {
    switch (check) {
    case DecodeCheck::matches: return;
    case DecodeCheck::outOfMemory: throw std::bad_alloc();
    case DecodeCheck::unreadable: throw CFileException(CFileException::genericException, 0, rebuilt);
    default: throw RunFailure{msg::kRestoreDataFailed};
    }
}

}  // namespace

void RestoreDataMaker::Plan(const GameCheck& game) {
    for (const ArchiveCheck& c : game.archives) {
        if (c.state == ArchiveState::patched) continue;
        auto r = std::make_unique<Replaced>();
        r->archive = c.archive;
        r->output = c.archive == kArt ? CString(kArtReady) : Output(c.archive);
        r->originalKnown = c.hashed;
        r->confirm = c.confirm;
        r->confirmStamp = c.confirmStamp;
        // A delta archive's original is hashed by its restore patch's
        // verification, from the reads that compare it.
        if (c.hashed)
            r->original = c.digest;
        else if (c.archive == kArt)
            m_artDigests.Add([this, r = r.get()] { DigestOriginal(*r); });
        m_replaced.push_back(std::move(r));
    }
}

void RestoreDataMaker::DeltaRebuilt(const DeltaArchive& row, const CString& patch) {
    Replaced& r = Replacing(row.fileName);
    if (!KeptByDeltaPatch(patch, r.kept)) throw RunFailure{msg::kRestoreDataFailed};
    r.done = true;
    std::size_t at = 0;
    while (at < m_deltaJobs.size() && CString(kDeltaArchives[at].fileName) != row.fileName) ++at;
    if (at == m_deltaJobs.size()) throw std::logic_error("a delta archive not of kDeltaArchives");
    m_deltaJobs[at].Add([this, &r] {
        FlushFile(Game(r.output));
        MakeRestorePatchOf(r, FileLength(Game(r.output)));
        VerifyRestorePatchOf(r);
        if (!DigestFile(Game(r.output), r.installed)) throw CFileException(CFileException::genericException, 0, Game(r.output));
    });
}

void RestoreDataMaker::WatchArtRebuild(PackFileOperation::GameFileOperation& engine) {
    // The new archive's digest from the bytes the engine writes, on a
    // thread of its own: no read of the new file. Its restore patch from the
    // plan, which tells what the rebuild keeps.
    Replaced& r = Replacing(kArt);
    m_artBytes = std::make_unique<RebuiltHash>();
    engine.OnRebuiltBytes(m_artBytes.get());
    engine.OnLayoutPlanned([this, &r](const PackFileOperation::RebuiltLayout& layout) {
        m_artPatch.Add([this, &r, &layout] {
            std::uint64_t size = 0;
            for (const PackFileOperation::LayoutPiece& p : layout.pieces) size += p.length;
            r.kept = layout.Kept();
            MakeRestorePatchOf(r, size);
        });
    });
    // The restore patch verified while the engine flushes the new archive,
    // after the job above made it; the engine waits for it, and for the
    // original's digest, before it closes the file (a failure is the run's
    // when it waits for the jobs). Every byte is written by then: the new
    // digest is complete once the hash thread has taken the last of them.
    engine.OnRebuiltWritten(
        [this, &r](const CString& path) {
            m_artDigests.Add([this, &r] { r.installed = m_artBytes->Digest(); });
            m_artPatch.Add([this, &r, path] { VerifyArtRestorePatch(r, path, SourceAccess::stillWritten); });
        },
        [this] {
            m_artPatch.WaitIdle();
            m_artDigests.WaitIdle();
        });
}

void RestoreDataMaker::DigestOriginal(Replaced& r) const {
    FileStamp stamp;
    if (!DigestFile(Game(r.archive), r.original, {}, &stamp))
        throw CFileException(CFileException::genericException, 0, Game(r.archive));
    // Another game version of the original's size, as the check would have
    // told it by hashing; or the file was written since the check.
    if (r.confirm && r.original != *r.confirm)
        throw RunFailure{stamp != r.confirmStamp ? CString::Formatted(msg::kArchiveChanged, Game(r.archive))
                                                 : ArchiveFailedMessage(r.archive)};
    r.originalKnown = true;
}

RestoreDataMaker::Replaced& RestoreDataMaker::Replacing(const CString& archive) {
    for (const std::unique_ptr<Replaced>& r : m_replaced)
        if (r->archive == archive) return *r;
    throw std::logic_error("an archive the run was not planned to replace");
}

// The restore patch of an archive, made from what its rebuild keeps while
// the original is still there (the new file need not be written yet).
void RestoreDataMaker::MakeRestorePatchOf(Replaced& r, std::uint64_t rebuiltSize) const {
    r.patch = MakeRestorePatch(Game(r.archive), rebuiltSize, r.kept, Game(RestoreData::PatchName(r.archive) + L".new"));
}

// The original's digest, when not known yet, from the same reads as the
// comparison. Once verified, the original is not read again before the
// commit replaces it: its cached data is dropped here, beside the rebuilds,
// rather than by the commit's rename.
void RestoreDataMaker::VerifyRestorePatchOf(Replaced& r) const {
    ThrowUnlessMatches(VerifyRestorePatch(Game(r.output), Game(RestoreData::PatchName(r.archive) + L".new"), Game(r.archive),
                                          nullptr, r.originalKnown ? nullptr : &r.original),
                       Game(r.output));
    r.originalKnown = true;
    ForgetCachedData(Game(r.archive));
}

// art.rcf's, a gigabyte or more to read twice, on two threads.
void RestoreDataMaker::VerifyArtRestorePatch(Replaced& r, const CString& rebuilt, SourceAccess access) const {
    ThrowUnlessMatches(CheckDecodeOnTwoThreads(rebuilt, Game(RestoreData::PatchName(r.archive) + L".new"), Game(r.archive), access),
                       rebuilt);
    r.verified = true;
    ForgetCachedData(Game(r.archive));
}

// art.rcf's restore patch is verified here when the engine could not do it
// beside its flush; the other archives' were verified by their jobs.
void RestoreDataMaker::Write(GameCheck& game, RestoreData::Status before, CommitProtocol& commit) {
    m_view.progress.nPhase.store(kRestoreDataPhase);
    ShowStatus(m_view, msg::kMakingRestoreData);
    m_count = 0;
    m_view.progress.nTotal.store(3);
    m_view.progress.pCurrent.store(&m_count);
    m_artDigests.Wait();
    m_artPatch.Wait();
    AddCount(&m_count, 1);
    for (const std::unique_ptr<Replaced>& r : m_replaced)
        if (r->archive == kArt && r->done && !r->verified) VerifyArtRestorePatch(*r, Game(r->output), SourceAccess::denyWrite);
    AddCount(&m_count, 1);
    for (BackgroundWork& jobs : m_deltaJobs) jobs.Wait();  // the first failure in the archives' order
    for (const std::unique_ptr<Replaced>& r : m_replaced)
        if (r->done && !r->originalKnown) DigestOriginal(*r);  // a rebuild that planned no layout
    AddCount(&m_count, 1);

    PatchManifest manifest;
    for (const std::unique_ptr<Replaced>& r : m_replaced) {
        if (!r->done) continue;
        manifest.archives.push_back({ToUtf8(r->archive), r->installed, r->original});
        if (!game.patchSet.empty()) manifest.patchSets[ToUtf8(r->archive)] = game.patchSet;
        manifest.files.push_back({RestoreData::PatchFileOf(r->archive), r->patch});
        commit.Bind(r->output, r->installed);
        commit.AddMove(RestoreData::PatchName(r->archive) + L".new", RestoreData::PatchName(r->archive));
        commit.Bind(RestoreData::PatchName(r->archive) + L".new", r->patch);
    }
    for (const wchar_t* name : kRewrittenArchives) {
        if (std::any_of(m_replaced.begin(), m_replaced.end(), [name](const auto& r) { return r->done && r->archive == name; }))
            continue;
        const PatchManifest::Archive* entry = before == RestoreData::Status::ok ? m_restore.Find(name) : nullptr;
        ArchiveCheck& check = *game.Find(name);
        const bool stillTrue = entry && FileLength(Game(name)) == entry->original.size && DigestOf(Game(name), check) &&
                               check.digest == entry->original;
        if (stillTrue) {
            manifest.archives.push_back(*entry);
            if (!m_restore.Manifest().PatchSetOf(entry->name).empty())
                manifest.patchSets[entry->name] = m_restore.Manifest().PatchSetOf(entry->name);
            for (const PatchManifest::File& f : m_restore.Manifest().files)
                if (f.path == RestoreData::PatchFileOf(name)) manifest.files.push_back(f);
        } else if (FileExists(m_restore.Path(RestoreData::PatchName(name)))) {
            commit.AddDelete(RestoreData::PatchName(name));
        }
    }

    const CString manifestPath = Game(RestoreData::ManifestName() + L".new");
    WriteManifest(manifestPath, manifest);
    FlushFile(manifestPath);
    commit.AddMove(RestoreData::ManifestName() + L".new", RestoreData::ManifestName());
    if (!FlushFolder(m_restore.Folder())) throw CFileException(CFileException::genericException, 0, m_restore.Folder());
}
