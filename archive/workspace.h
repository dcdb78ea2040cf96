#pragma once
// The workspace: a folder the run makes and owns, where the art phase
// stages the entries it prepares.
//
// Its place is "temp" in the current folder when that name is free;
// otherwise "temp2" ... "temp9"; and when none of those can be had (taken,
// or the distribution folder cannot be written, as on read-only media), a
// private folder of a unique name in the system's temporary folder. The
// folder is always made new by the run (a folder found at the name, empty
// or not, is never its workspace), known by its handle while the run uses
// it (an anchor: framework/folder.h), and marked by a file the run holds
// open without sharing (POSIX: flock):
//   - a folder at one of the names that is the folder itself (not a link
//     or a junction), holds the marker, which nobody holds, and nothing but
//     regular files, was left by an interrupted run: its files, the marker
//     and the folder are removed, by handle, before the names are tried;
//     so is an empty folder (a run cut short before its marker), which
//     holds nothing to lose;
//   - anything else at those names (a player's own "temp", a link, another
//     run's live workspace) is never entered, used or removed.
// On release the run deletes the files in it and then the folder.
#include "framework/cfile.h"
#include "framework/cstring.h"
#include "framework/folder.h"

namespace PackFileOperation {

class Workspace {
public:
    Workspace() = default;
    ~Workspace() { Release(); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Takes the first usable folder: "temp", "temp2" .. "temp9" in `parent`
    // (the current folder when empty), then one in the system's temporary
    // folder. False when none could be had.
    bool Acquire(const CString& parent = CString());
    // The folder, as relative or absolute as it was made; empty before
    // Acquire.
    const CString& Path() const { return m_path; }
    // Deletes the workspace's files and the folder itself; never throws.
    void Release() noexcept;

    // The marker's name inside the folder.
    static const wchar_t* const kMarker;

private:
    // Makes `folder` (or takes the one MakePrivateFolder just `made`) and marks it.
    bool TryFolder(const CString& folder, bool made);

    CString m_path;
    FolderAnchor m_anchor;  // the folder, by its handle, while the run uses it
    CFile m_marker;
};

}  // namespace PackFileOperation
