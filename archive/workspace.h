#pragma once
// The workspace: a folder the run makes and owns, where the art phase
// stages the entries it prepares.
//
// Its place is "temp" in the current folder when that name is free;
// otherwise "temp2" ... "temp9"; and when none of those can be had (taken,
// or the distribution folder cannot be written, as on read-only media), a
// folder in the system's temporary folder. A folder is the run's own when it
// holds the marker file below, which the run keeps open without sharing
// (POSIX: flock) for as long as it uses the folder:
//   - a folder that the run creates, or finds empty, becomes its own;
//   - a folder with a marker nobody holds was left by an interrupted run:
//     it is emptied and used;
//   - any other folder (a player's own "temp", another run's live
//     workspace) is never touched.
// On release the run deletes the files in it and then the folder.
#include "framework/cfile.h"
#include "framework/cstring.h"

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
    bool TryFolder(const CString& folder);

    CString m_path;
    CFile m_marker;
};

}  // namespace PackFileOperation
