#pragma once
// The restore of the original game: each archive the restore data covers
// decoded from its restore patch, checked against the original it should
// give, and put in place by the commit, which also removes what the restore
// used of the restore data.
#include <atomic>
#include <cstdint>
#include <vector>

#include "archive/patch_libraries.h"
#include "framework/cstring.h"
#include "install/archive_state.h"
#include "install/commit_protocol.h"
#include "install/restore_data.h"
#include "install/run_record.h"
#include "install/run_view.h"

class RestoreRun {
public:
    RestoreRun(RunView& view, CString gameFolder, RestoreData& restore, CommitProtocol& commit)
        : m_view(view), m_folder(std::move(gameFolder)), m_restore(restore), m_commit(commit) {}

    // Gives back the original of each archive of `archives` that the restore
    // data covers, and removes what it used of the restore data. `checked`:
    // the game folder's check when the run made one (else it is made here
    // if needed, with `libraries`). `run`: a restore, or the one an update begins with (its
    // record says so). Returns the completion text. Throws RunFailure.
    const wchar_t* Run(const PatchLibraries& libraries, GameCheck* checked, const std::vector<CString>& archives, RunRecord::Run run);

private:
    CString Game(const CString& fileName) const { return m_folder + L"\\" + fileName; }
    // An update's trial restore of an archive (ArchiveCheck::trial), held
    // and unchanged since the check, moved into place as its restored file
    // `output`, durable; false when it cannot be taken (it is decoded then).
    // The held handle is closed either way.
    bool TakeTrial(const ArchiveCheck& tried, const CString& output) const;

    RunView& m_view;
    const CString m_folder;
    RestoreData& m_restore;
    CommitProtocol& m_commit;
    // Windows of the restore patch being applied: a counter the monitor
    // reads through a plain pointer, as the library's (see its exports).
    std::atomic<std::uint32_t> m_windows{0};
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a plain 32-bit cell");
};
