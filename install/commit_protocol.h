#pragma once
// The commit protocol: how a run puts its new files in place all or nothing,
// and how the next run undoes or finishes one that a kill or a power cut
// interrupted. The protocol, state by state, is the comment below.
#include <functional>
#include <optional>
#include <vector>

#include "archive/patch_libraries.h"
#include "framework/cstring.h"
#include "framework/fs.h"
#include "install/held_files.h"
#include "install/restore_data.h"
#include "install/run_record.h"

/*
 * The commit protocol
 * ===================
 *
 * The originals are never changed until every new file is complete and on
 * the disk; then one durable record marks the point of no return, and the
 * new files replace the old by atomic renames. Files and names of the game
 * folder G and of its restore data folder S ("setup-restore", see
 * restore_data.h), in the order they reach the disk ("flushed": fsync of the
 * file, or of the folder for names; on Windows FlushFileBuffers, and a
 * rename by handle followed by a flush of the renamed file's handle, as
 * MOVEFILE_WRITE_THROUGH does):
 *
 *   0. lock G (held until the run ends; the system drops it with the process)
 *   1. R = "setup.record" says "working"         written to R.new, flushed,
 *                                                 renamed over R, G flushed
 *   2. S and its marker, when S is not there      marker flushed, S, G flushed
 *   3. A.new = decode(A, patch), flushed          A = 00audio, 01audio, movies
 *   4. art.rcf.new assembled, flushed, renamed to art.rcf.ready, G flushed
 *   5. for each archive replaced: S\A.patch.new, the way back from the new
 *      file to A (still the original), made, flushed and verified by
 *      decoding; then S\manifest.txt.new, flushed; S flushed
 *   6. G flushed (every output's name is durable)
 *   7. R says "commit": the pairs (outputs > archives, then S's new files >
 *      S's files, the manifest last) and the deletions, each file with its
 *      size and SHA-256                                 <- point of no return
 *   8. each pair renamed, durably; each deletion made; S flushed; S removed
 *      when nothing is left in it
 *   9. delete R, G flushed
 *
 * A restore is the same run with S's patches as its patch set: step 2 and 5
 * are left out, each archive A is decoded from S\A.patch into A.new ("art.rcf"
 * too) and its digest checked against S's manifest, and the commit deletes
 * what the restore used of S (all of S when nothing is left). An update runs
 * a restore of the archives the earlier release changed to its end, then an
 * installation: two commits, the state between them the original game.
 *
 * The scratch names (A.new, art.rcf.new, art.rcf.ready, S\*.new) must be free
 * before step 1, so while R exists every file of those names is this
 * program's. R.new is the record's own: a file of that name is a record cut
 * short, and every run deletes it first. The names of the eight archives are
 * never absent at any point: a rename over an existing file is atomic.
 *
 * What a power cut or a kill leaves, and what the next run does (it first
 * passes the same game folder check, which needs all eight archives):
 *
 *   no R                  originals and S as they were, perhaps scratch files
 *                         of a run that never got to step 1: those are not
 *                         ours, the run names them and stops. Otherwise a
 *                         fresh run.
 *   R "working"           originals and S's files (untouched before step 8),
 *                         partial or complete outputs, perhaps a new S: the
 *                         outputs are deleted, S flushed and removed when
 *                         only its marker is left, G flushed, R deleted, G
 *                         flushed; then a fresh run.
 *   R "commit"            every output complete on the disk (steps 3-6 came
 *                         first); each file is its old self with its new one
 *                         beside it, or already replaced. Each file still to
 *                         rename or delete is checked against its digest in
 *                         R (and each new archive against a manifest,
 *                         record_proof.h): a record that does not prove
 *                         itself is not ours, and the run stops naming it,
 *                         nothing renamed or deleted. Otherwise the renames
 *                         and deletions still to do are done, then step 9;
 *                         the run is complete. A new file that is gone was
 *                         renamed: its rename was flushed before R could go.
 *                         R's commit line names the run: "commit" an
 *                         installation, "commit restore" a restore, "commit
 *                         restore, then install" an update's restore, whose
 *                         installation then follows (from the original).
 *
 * A failure before step 7 deletes the outputs and R: the game folder is as it
 * was. A failure after it (a rename refused because the game was started)
 * leaves R "commit", and the next run finishes the commit. So the game is
 * never left patched without restore data that gives its original back, nor
 * with restore data for a state it is not in.
 */

class CommitProtocol {
public:
    CommitProtocol(CString gameFolder, RestoreData& restore)
        : m_folder(std::move(gameFolder)), m_restore(restore), m_record(m_folder) {}

    // Every rename and deletion a commit of this program may make, and the
    // scratch names a run writes (the renames' sources).
    static RunRecord::Commit AllowedCommit();
    static std::vector<CString> ScratchNames();

    // How a file that another program holds is tried again (held_files.h):
    // the archives before the work and the commit, the record, every rename
    // and deletion of the commit.
    void SetHeldFiles(HeldFiles held) { m_held = std::move(held); }
    // Called before the point of no return, after the archives were found
    // free; throws to stop the commit (an archive changed meanwhile).
    void BeforeCommit(std::function<void()> check) { m_beforeCommit = std::move(check); }

    // Step 0: one run at a time on a game folder; a second one stops before
    // it reads or writes anything there. Throws RunFailure.
    void Lock();
    void Unlock() noexcept { m_lock.Unlock(); }

    // Undoes a run interrupted before its commit, finishes one interrupted
    // in it (`beforeFinishing` is called first) when its record proves
    // itself (`libraries` decode where no manifest tells). Says which run's
    // commit was finished, if one was.
    std::optional<RunRecord::Run> RecoverInterruptedRun(const PatchLibraries& libraries, const std::function<void()>& beforeFinishing);

    // Step 1, after the checks that the scratch names are free and the
    // archives can be replaced. Throws RunFailure or CFileException.
    void BeginWork();

    // The commit being assembled: the run that it ends, then its renames
    // and deletions in the order they are added.
    void SetRun(RunRecord::Run run) { m_commit.run = run; }
    void AddMove(const CString& from, const CString& to) { m_commit.moves.push_back({from, to}); }
    void AddDelete(const CString& name) { m_commit.deletes.push_back(name); }
    // The size and SHA-256 of a file the commit renames or deletes, as the
    // run made or checked it; the record binds every name to its digest
    // (Commit hashes those not given: the small ones).
    void Bind(const CString& name, const FileDigest& digest) { m_commit.Bind(name, digest); }

    // Steps 6 to 9: the point of no return and what follows it.
    void Commit();
    // After an update's restore is committed: a new commit for its installation.
    void StartOver();

    // Before the point of no return: the outputs and the record go, and the
    // originals, never touched, are the game folder as it was. The caller
    // has closed every file of the run first.
    void RollBack() noexcept;

    bool Working() const { return m_stage == Stage::working; }
    bool Committing() const { return m_stage == Stage::committing; }
    // The file being replaced in the commit (for the message when it stops).
    const CString& Replacing() const { return m_replacing; }

private:
    enum class Stage { start, working, committing, done };

    CString Game(const CString& fileName) const { return m_folder + L"\\" + fileName; }
    void FinishCommit(const RunRecord::Commit& commit);
    void BindDigests();
    void DiscardOutputs() noexcept;

    const CString m_folder;
    RestoreData& m_restore;
    CFolderLock m_lock;
    HeldFiles m_held;
    std::function<void()> m_beforeCommit;
    RunRecord m_record;
    RunRecord::Commit m_commit;  // the outputs complete and flushed, in commit order
    Stage m_stage = Stage::start;
    CString m_replacing;
};
