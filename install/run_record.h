#pragma once
// The run record: a small file in the game folder that says what the run
// has begun, so that the next run knows which files are this program's and
// how to finish or undo an interrupted run (see the commit protocol in
// commit_protocol.h).
//
//   patch-setup-record 2
//   working                         the run's scratch files may exist
// or
//   patch-setup-record 2
//   commit                          every output is complete and durable;
//                                   "commit" ends an installation, "commit
//                                   restore" a restore, "commit restore, then
//                                   install" the restore an update begins with
//   00audio.rcf.new > 00audio.rcf SIZE SHA256
//   ...                             each pair: output > file it replaces, and
//                                   the output's size and SHA-256
//   delete setup-restore\art.patch SIZE SHA256
//                                   files the commit removes, after the pairs,
//                                   each with its size and SHA-256
//
// The digests bind the record to the files it names: a record is only acted
// on for files that are the ones the run made (record_proof.h). Records of
// format 1 (the earlier releases': the same lines without digests) are
// still read; their files are checked against the manifests instead.
//
// It is written to "setup.record.new", flushed, and renamed over
// "setup.record", so it is always whole: the old state or the new one.
#include <optional>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "patchset/manifest.h"

class RunRecord {
public:
    struct Move {
        CString from, to;  // names in the game folder
    };
    // The run a commit ends: an installation, a restore, or the restore
    // with which an update begins (its installation follows).
    enum class Run { install, restore, update };
    // What a commit does, in order: the renames, then the deletions; and
    // the size and SHA-256 of each file it renames (by the name it has
    // before) or deletes, when known: every name a record of format 2 has.
    struct Commit {
        Run run = Run::install;
        std::vector<Move> moves;
        std::vector<CString> deletes;
        std::vector<std::pair<CString, FileDigest>> digests;

        const FileDigest* DigestOf(const CString& name) const;
        void Bind(const CString& name, const FileDigest& digest);
    };
    enum class State { none, working, committing, unreadable };

    explicit RunRecord(CString gameFolder) : m_folder(std::move(gameFolder)) {}

    // Reads the record. `unreadable`: a file of the record's name that this
    // program did not write, or a pair or name in it outside `allowed` (the
    // record never names what to replace or delete).
    State Load(const Commit& allowed);
    // The same for a record's text; `commit` gets a committing record's lines.
    static State Parse(const std::string& text, const Commit& allowed, Commit& commit);
    // The renames and deletions of a committing record.
    const Commit& Committed() const { return m_commit; }

    // Each writes the record durably or throws CFileException. Every name
    // of `commit` has its digest bound.
    void BeginWork();
    void BeginCommit(const Commit& commit);
    // A committing record's text, as BeginCommit writes it.
    static std::string Format(const Commit& commit);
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
