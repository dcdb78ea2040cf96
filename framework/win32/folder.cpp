// Win32 back end of CFolder and of the resolution of a path from its anchor.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "framework/folder.h"
#include "framework/win32/item.h"

namespace {

// Resolves a path to an open directory handle and works on items relative to that handle. A path
// below an anchor is walked one component at a time, each opened from the folder before it and
// refused if it is a reparse point; another path is opened by the system in one call. OpenedFolder
// carries the handle, the joined path and whether the handle is its own to close, and Item adds a
// bare name to that. Resolve has to succeed before an Item is opened or deleted.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

}  // namespace

// The former folder is closed first, so a failed open leaves the object closed with an empty path.
bool CFolder::Open(const CString& path) {
    Close();
    win32_fs::OpenedFolder opened;
    if (!opened.Resolve(path)) return false;
    // Detach hands over an owned handle or duplicates an anchor's, so Close never closes the
    // handle of another CFolder.
    m_handle = opened.Detach();
    if (!m_handle) return false;
    m_path = path;
    return true;
}

void CFolder::Close() noexcept {
    if (m_handle) ::CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    m_path = CString();
}

bool CFolder::IsOpen() const { return m_handle != nullptr; }

namespace win32_fs {

// NtCreateFile is used because it takes a directory handle as the root of the name, which
// CreateFileW cannot. So `disposition` and `options` are the native FILE_ values, not
// OPEN_EXISTING and its kind. An empty name opens `dir` itself anew, as ListFolder needs.
HANDLE OpenRelative(HANDLE dir, const CString& name, DWORD access, DWORD share, DWORD disposition, DWORD options) {
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.GetString());
    // Counted in bytes without the terminator: `abc` gives 6.
    text.Length = static_cast<USHORT>(name.GetLength() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Synchronous I/O needs SYNCHRONIZE, and RefusedKind needs FILE_READ_ATTRIBUTES on the handle,
    // so both are added to whatever the caller asked for.
    const NTSTATUS status =
        ::NtCreateFile(&h, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (status < 0) {
        ::SetLastError(::RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Wine shows a handle of a Unix link as what it points at, even opened
// with FILE_OPEN_REPARSE_POINT; only the attributes looked up by the name
// mark a link to a folder as a reparse point. So the name is asked too, as
// a second opinion after the handle's own answer (on Windows both agree).
bool NamedAsReparsePoint(const CString& path) {
    const DWORD a = ::GetFileAttributesW(path.GetString());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would
    // pass for a link.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

DWORD RefusedKind(HANDLE h, bool folder) {
    if (::GetFileType(h) != FILE_TYPE_DISK) return ERROR_INVALID_FUNCTION;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return ::GetLastError();
    // Tested before the kind, because a junction also carries the directory attribute and would
    // otherwise pass as a folder.
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_RESOLVE_FILENAME;
    const bool isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder != folder) return folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED;
    return 0;
}

OpenedFolder::~OpenedFolder() {
    if (m_owned) ::CloseHandle(m_handle);
}

// Starts on the anchor's own handle, which is only borrowed: with a `count` of 0, or nothing but
// `.` parts, m_owned stays false.
bool OpenedFolder::Walk(const std::vector<CString>& parts, std::size_t count) {
    m_handle = static_cast<HANDLE>(m_anchor->Handle());
    m_path = m_anchor->Path();
    for (std::size_t i = 0; i < count; ++i) {
        if (parts[i] == L".") continue;
        // The walk only goes down from the anchor, so a step up is refused rather than resolved.
        if (parts[i] == L"..") {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        HANDLE next = OpenRelative(m_handle, parts[i], FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
        if (next == INVALID_HANDLE_VALUE) return false;
        m_path += L"\\" + parts[i];
        // The lookup by name needs the joined path, so m_path already ends in this component here.
        const DWORD refused = NamedAsReparsePoint(m_path) ? ERROR_CANT_RESOLVE_FILENAME : RefusedKind(next, true);
        if (refused != 0) {
            ::CloseHandle(next);
            ::SetLastError(refused);
            return false;
        }
        // The folder before is closed only once the next is accepted, and only if the walk opened
        // it. After an early return the destructor closes the last owned one.
        if (m_owned) ::CloseHandle(m_handle);
        m_handle = next;
        m_owned = true;
    }
    return true;
}

bool OpenedFolder::Resolve(const CString& path) {
    folder_anchor::Split split = folder_anchor::Find(path, false);
    if (split.anchor) {
        m_anchor = std::move(split.anchor);
        return Walk(split.rest, split.rest.size());
    }
    // An empty path means the current folder. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW
    // open a folder at all; a link given here is followed.
    const CString system = path.IsEmpty() ? CString(L".") : path;
    HANDLE h = ::CreateFileW(system.GetString(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (RefusedKind(h, true) == ERROR_DIRECTORY) {  // a file, not a folder
        ::CloseHandle(h);
        ::SetLastError(ERROR_DIRECTORY);
        return false;
    }
    m_handle = h;
    m_owned = true;
    m_path = system;
    return true;
}

HANDLE OpenedFolder::Detach() {
    if (m_owned) {
        m_owned = false;
        return m_handle;
    }
    // The handle belongs to the anchor, so the caller gets a duplicate with the same access, or
    // null if that fails.
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    return ::DuplicateHandle(self, m_handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) ? copy : nullptr;
}

bool Item::Resolve(const CString& path) {
    folder_anchor::Split split = folder_anchor::Find(path, true);
    if (split.anchor) {
        // The last component is kept as a name and not opened, so it need not exist yet.
        m_name = split.rest.back();
        if (m_name == L"." || m_name == L"..") {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        m_folder.m_anchor = std::move(split.anchor);
        // One short of the end: of three parts, two are opened and the third stays in m_name.
        return m_folder.Walk(split.rest, split.rest.size() - 1);
    }
    // Below no anchor: the folder as the system finds it, the name as given.
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    m_name = path.Mid(slash + 1);
    CString parent = slash < 0 ? CString(L".") : path.Left(slash);
    // `C:\a.txt` leaves `C:`, which alone would mean the current folder of that drive, and
    // `\a.txt` leaves an empty parent, which Resolve would take for the current folder. The
    // backslash makes both the root.
    if (slash >= 0 && (parent.IsEmpty() || parent.str().back() == L':')) parent += L"\\";  // a root
    return m_folder.Resolve(parent);
}

HANDLE Item::Open(DWORD access, DWORD share, DWORD disposition, DWORD options) const {
    HANDLE h = OpenRelative(dir(), m_name, access, share, disposition, options);
    if (h != INVALID_HANDLE_VALUE && anchored() && NamedAsReparsePoint(Path())) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

CString Item::Path() const {
    const CString& folder = m_folder.path();
    return folder.IsEmpty() || folder.str().back() == L'\\' ? folder + m_name : folder + L"\\" + m_name;
}

bool Item::Delete(bool folder) const {
    // Asked here because DeleteRelative gets only a handle and a name, not the joined path that
    // this lookup needs.
    if (anchored() && NamedAsReparsePoint(Path())) {
        ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return false;
    }
    return DeleteRelative(dir(), m_name, folder);
}

HANDLE OpenItem(const CString& path, DWORD access, DWORD share, DWORD disposition) {
    Item item;
    if (!item.Resolve(path)) return INVALID_HANDLE_VALUE;
    // Only CREATE_NEW creates; any other value opens what exists.
    return item.Open(access, share, disposition == CREATE_NEW ? FILE_CREATE : FILE_OPEN, FILE_NON_DIRECTORY_FILE);
}

bool DeleteRelative(HANDLE dir, const CString& name, bool folder) {
    HANDLE h = OpenRelative(dir, name, DELETE, kShareAll, FILE_OPEN, folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD err = RefusedKind(h, folder);
    if (err == 0) {
        // This only marks the file: it goes when its last handle closes. The error is set after
        // CloseHandle so that closing cannot overwrite it.
        BOOLEAN dispose = TRUE;  // FILE_DISPOSITION_INFORMATION
        IO_STATUS_BLOCK io;
        const NTSTATUS status = ::NtSetInformationFile(h, &io, &dispose, sizeof dispose, FileDispositionInformation);
        if (status < 0) err = ::RtlNtStatusToDosError(status);
    }
    ::CloseHandle(h);
    ::SetLastError(err);
    return err == 0;
}

DWORD RenameRelative(HANDLE file, HANDLE dir, const CString& name, bool replace) {
    // FILE_RENAME_INFORMATION: the new name relative to `dir`.
    struct RenameHeader {
        BOOLEAN ReplaceIfExists;
        HANDLE RootDirectory;
        ULONG FileNameLength;
        WCHAR FileName[1];
    };
    // Room for the name with its terminator, though FileNameLength leaves the terminator out. In a
    // 64-bit build FileName is at offset 20, so `abc` takes 20 + 8 = 28 bytes and has a
    // FileNameLength of 6.
    std::vector<unsigned char> buffer(offsetof(RenameHeader, FileName) + (name.GetLength() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<RenameHeader*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = dir;
    info->FileNameLength = static_cast<ULONG>(name.GetLength() * sizeof(wchar_t));
    std::copy(name.GetString(), name.GetString() + name.GetLength() + 1, info->FileName);
    IO_STATUS_BLOCK io;
    // The system wants `file` opened with DELETE access for this.
    const NTSTATUS status = ::NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    return status < 0 ? ::RtlNtStatusToDosError(status) : 0;
}

}  // namespace win32_fs
