#pragma once
// Win32: items reached from their anchor's directory handle one folder at a
// time (framework/folder.h), opened with NtCreateFile relative to the folder
// before, FILE_OPEN_REPARSE_POINT, and refused when they are reparse points
// (links, junctions).
#include <windows.h>

#include <memory>

#include "framework/cstring.h"
#include "framework/folder.h"

namespace win32_fs {

// A folder held open for one operation.
class OpenedFolder {
public:
    OpenedFolder() = default;
    ~OpenedFolder();
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;

    // The folder at `path` itself; false with the last error set.
    bool Resolve(const CString& path);
    HANDLE handle() const { return m_handle; }
    bool anchored() const { return m_anchor != nullptr; }
    const CString& path() const { return m_path; }  // joined, for the second opinion
    // The handle, now the caller's (a copy when it is an anchor's own).
    HANDLE Detach();

private:
    friend class Item;
    bool Walk(const std::vector<CString>& parts, std::size_t count);

    std::shared_ptr<CFolder> m_anchor;
    CString m_path;
    HANDLE m_handle = nullptr;
    bool m_owned = false;
};

// An item: its folder, open, and its bare name there.
class Item {
public:
    bool Resolve(const CString& path);
    HANDLE dir() const { return m_folder.handle(); }
    const CString& name() const { return m_name; }
    bool anchored() const { return m_folder.anchored(); }

    // Opens the item relative to its folder, never following a reparse
    // point (`disposition` FILE_OPEN or FILE_CREATE; `options` adds
    // FILE_DIRECTORY_FILE or FILE_NON_DIRECTORY_FILE). INVALID_HANDLE_VALUE
    // with the last error set.
    HANDLE Open(DWORD access, DWORD share, DWORD disposition, DWORD options) const;
    // Deletes the regular file (`folder`: the empty folder) by its handle.
    bool Delete(bool folder = false) const;
    CString Path() const;

private:
    OpenedFolder m_folder;
    CString m_name;
};

// Opens `name` relative to the folder `dir` (see Item::Open).
HANDLE OpenRelative(HANDLE dir, const CString& name, DWORD access, DWORD share, DWORD disposition, DWORD options);

// 0 for a regular file (`folder` false) or a folder (`folder` true) that is
// no reparse point; otherwise the error to report for it.
DWORD RefusedKind(HANDLE h, bool folder = false);

// A file of `path` opened as CreateFileW would (`disposition` OPEN_EXISTING
// or CREATE_NEW), never following a link; INVALID_HANDLE_VALUE with the
// last error set.
HANDLE OpenItem(const CString& path, DWORD access, DWORD share, DWORD disposition);

// True when the attributes looked up by the name mark a reparse point.
bool NamedAsReparsePoint(const CString& path);

// Deletes the regular file (or with `folder` the empty folder) `name` of
// `dir` by its handle. False with the last error set.
bool DeleteRelative(HANDLE dir, const CString& name, bool folder = false);

// Renames the open `file` to `name` in the folder `dir` (replacing what has
// the name when `replace`); 0 or the error.
DWORD RenameRelative(HANDLE file, HANDLE dir, const CString& name, bool replace);

}  // namespace win32_fs
