/*
 * Carries a run from its first record to the finished replacement of the game's files, and
 * recovers from a run that was cut off. BeginWork checks that all names are free and then writes
 * the record, the caller makes the outputs and lists their moves and deletions, and Commit makes
 * the record final and carries them out through FinishCommit. RecoverInterruptedRun reads the
 * record a former run left and either discards its outputs or enters the same FinishCommit.
 * m_stage tells RollBack whether undoing is still possible.
 */
#include "install/commit_protocol.h"

#include "framework/cfile.h"
#include "install/preflight.h"
#include "install/run_archives.h"
#include "install/run_failure.h"
#include "text/messages.h"

RunRecord::Commit CommitProtocol::AllowedCommit() {
    // The order matters, as ScratchNames takes its names from these moves and the recovery passes
    // the whole list to the record's Load.
    RunRecord::Commit allowed;
    for (const wchar_t* archive : kRewrittenArchives) allowed.moves.push_back({Output(archive), archive});
    allowed.moves.push_back({kArtReady, kArt});
    const RunRecord::Commit restore = RestoreData::AllowedCommit();
    allowed.moves.insert(allowed.moves.end(), restore.moves.begin(), restore.moves.end());
    allowed.deletes = restore.deletes;
    return allowed;
}

std::vector<CString> CommitProtocol::ScratchNames() {
    std::vector<CString> names;
    for (const RunRecord::Move& m : AllowedCommit().moves) names.push_back(m.from);
    return names;
}

void CommitProtocol::Lock() {
    long error = 0;
    switch (m_lock.Lock(m_folder, &error)) {
    case CFolderLock::Result::locked: return;
    case CFolderLock::Result::heldByAnother: throw RunFailure{msg::kAnotherRun};
    case CFolderLock::Result::failed: throw RunFailure{CString::Formatted(msg::kFileError, m_folder)};
    }
}

std::optional<RunRecord::Run> CommitProtocol::RecoverInterruptedRun(const std::function<void()>& beforeFinishing) {
    // The record's own temporary name: only ever a record cut short.
    DeleteFileQuietly(m_record.TempPath());
    switch (m_record.Load(AllowedCommit())) {
    case RunRecord::State::none: return std::nullopt;
    case RunRecord::State::unreadable: throw RunFailure{CString::Formatted(msg::kNameTaken, m_record.Path())};
    case RunRecord::State::working:  // interrupted before its commit: undo it
        DiscardOutputs();
        m_restore.RemoveIfEmpty();
        // The deletions must be on the disk before the record goes; otherwise a power cut could
        // bring outputs back with no record to claim them.
        if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
        m_record.Remove();
        return std::nullopt;
    case RunRecord::State::committing:  // interrupted in its commit: finish it
        // Called before the stage changes and before any rename, so if it throws, the record stays
        // and the next run can finish the commit.
        beforeFinishing();
        m_stage = Stage::committing;
        FinishCommit(m_record.Committed());
        return m_record.Committed().run;
    }
    return std::nullopt;
}

void CommitProtocol::BeginWork() {
    CString taken;
    // Anything at its name that is not the run's folder (a link, a junction,
    // a file, a folder of someone else's) is in the way.
    if (ItemExists(m_restore.Folder()) && !m_restore.IsOurs())
        throw RunFailure{CString::Formatted(msg::kNameTaken, m_restore.Folder())};
    // All these checks come before the record is written and the stage is set. When one throws,
    // RollBack does nothing, so a stranger's file that bears a scratch name is not deleted.
    if (!CheckNamesFree(m_folder, ScratchNames(), taken)) throw RunFailure{taken};
    for (const CString& record : {m_record.TempPath(), m_record.Path()})
        if (ItemExists(record)) throw RunFailure{CString::Formatted(msg::kNameTaken, record)};
    CheckArchivesFree(m_folder);
    m_record.BeginWork();
    m_stage = Stage::working;
}

void CommitProtocol::Commit() {
    CheckArchivesFree(m_folder);  // the game may have been started meanwhile
    if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
    m_record.BeginCommit(m_commit);
    // From here RollBack returns without acting: some originals may already be replaced, and the
    // only way on is to finish.
    m_stage = Stage::committing;
    FinishCommit(m_commit);
}

void CommitProtocol::StartOver() {
    // Without this the installation's commit would also contain the moves and deletions of the
    // restore already made.
    m_commit = RunRecord::Commit();
    m_stage = Stage::start;
}

void CommitProtocol::FinishCommit(const RunRecord::Commit& commit) {
    for (const RunRecord::Move& m : commit.moves) {
        m_replacing = Game(m.to);
        // A missing source means that an earlier, interrupted attempt already renamed it. Skipping
        // it lets the same list be run again from the start; the deletions below work the same
        // way.
        if (FileExists(Game(m.from))) CFile::Replace(Game(m.from), Game(m.to));
    }
    for (const CString& name : commit.deletes) {
        m_replacing = Game(name);
        if (FileExists(Game(name))) CFile::Remove(Game(name));
    }
    if (!commit.deletes.empty() && FolderExists(m_restore.Folder()) && !FlushFolder(m_restore.Folder()))
        throw CFileException(CFileException::genericException, 0, m_restore.Folder());
    m_restore.RemoveIfEmpty();
    // Removed last: if a step above throws, the record still says what is left to do.
    m_record.Remove();
    m_stage = Stage::done;
}

void CommitProtocol::DiscardOutputs() noexcept {
    // Goes through every possible scratch name, not just those this run made, since a recovery
    // cannot know how far the former run got.
    for (const CString& name : ScratchNames()) DeleteFileQuietly(Game(name));
    DeleteFileQuietly(m_record.TempPath());
    if (FolderExists(m_restore.Folder())) FlushFolder(m_restore.Folder());
}

void CommitProtocol::RollBack() noexcept {
    if (m_stage != Stage::working) return;
    DiscardOutputs();
    m_restore.RemoveIfEmpty();
    FlushFolder(m_folder);
    // The record goes only after the outputs, so that a kill during the rollback still leaves the
    // next run a record to undo them by.
    m_record.Discard();
    m_stage = Stage::start;
}
