#pragma once
// The run record: a small file in the game folder that says what the run
// has begun, so that the next run knows which files are this program's and
// how to finish or undo an interrupted run (see the commit protocol in
// commit_protocol.h).
//
//   patch-setup-record 1
//   working                         the run's scratch files may exist
// or
//   patch-setup-record 1
//   commit                          every output is complete and durable;
//                                   "commit" ends an installation, "commit
//                                   restore" a restore, "commit restore, then
//                                   install" the restore an update begins with
//   00audio.rcf.new > 00audio.rcf   each pair: output > file it replaces
//   ...
//   delete setup-restore\art.patch  files the commit removes, after the pairs
//
// It is written to "setup.record.new", flushed, and renamed over
// "setup.record", so it is always whole: the old state or the new one.
#include <vector>

#include "framework/cstring.h"

class RunRecord {
public:
    struct Move {
        CString from, to;  // names in the game folder
    };
    // The run a commit ends: an installation, a restore, or the restore
    // with which an update begins (its installation follows).
    enum class Run { install, restore, update };
    // What a commit does, in order: the renames, then the deletions.
    struct Commit {
        Run run = Run::install;
        std::vector<Move> moves;
        std::vector<CString> deletes;
    };
    enum class State { none, working, committing, unreadable };

    explicit RunRecord(CString gameFolder) : m_folder(std::move(gameFolder)) {}

    // Reads the record. `unreadable`: a file of the record's name that this
    // program did not write, or a pair or name in it outside `allowed` (the
    // record never names what to replace or delete).
    State Load(const Commit& allowed);
    // The renames and deletions of a committing record.
    const Commit& Committed() const { return m_commit; }

    // Each writes the record durably or throws CFileException.
    void BeginWork();
    void BeginCommit(const Commit& commit);
    // Deletes the record durably (throws); Discard never throws.
    void Remove();
    void Discard() noexcept;

    CString Path() const { return m_folder + L"\\" + kFileName; }
    CString TempPath() const { return Path() + L".new"; }

    static const wchar_t* const kFileName;

private:
    void Write(const std::string& text);

    CString m_folder;
    Commit m_commit;
};
